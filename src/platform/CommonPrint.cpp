#include "platform/CommonPrint.h"

#include <QDebug>

namespace vantrel::platform {

void CommonPrint::log(const QString &text, LogLevel level) const
{
    const QString line = u"[APP] " + text;
    qDebug().noquote() << line;
    if (m_context && m_sink) {
        m_sink(LogEntry::app(line, level));
    }
}

void CommonPrint::attach(QObject *context, Sink sink)
{
    m_context = context;
    m_sink = std::move(sink);
}

CommonPrint &commonPrint()
{
    static CommonPrint instance;
    return instance;
}

} // namespace vantrel::platform
