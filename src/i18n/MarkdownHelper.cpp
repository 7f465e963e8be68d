/*
 * Converts Markdown by handing UTF-8 bytes to md4c, which returns its HTML in pieces through a
 * callback; appendOutput() joins them in the byte array passed as userdata.
 */
#include "i18n/MarkdownHelper.h"

#include <md4c-html.h>

namespace vantrel::i18n {
namespace {

void appendOutput(const MD_CHAR *text, MD_SIZE size, void *userdata)
{
    static_cast<QByteArray *>(userdata)->append(text, qsizetype(size));
}

} // namespace

QString MarkdownHelper::convert(const QString &markdown)
{
    const QByteArray input = markdown.toUtf8();
    QByteArray html;
    md_html(input.constData(), MD_SIZE(input.size()), appendOutput, &html, MD_DIALECT_COMMONMARK, 0);
    if (!html.endsWith('\n')) {
        html.append('\n');
    }
    return QString::fromUtf8(html);
}

} // namespace vantrel::i18n
