#include "platform/CommonPrint.h"

#include <QDebug>

namespace vantrel::platform {

void CommonPrint::log(const QString &text, model::LogLevel level) const
{
    const QString line = u"[APP] " + text;
    qDebug().noquote() << line;
    if (m_context && m_sink) {
        model::Log entry = model::Log::app(line);
        entry.logLevel = level;
        m_sink(entry);
    }
}

void CommonPrint::attach(QObject *context, Sink sink)
{
    m_context = context;
    m_sink = std::move(sink);
}

} // namespace vantrel::platform
