#include "model/CoreLinkRecords.h"

namespace vantrel::model {

ResultType RecordTraits<ActionResult>::readCode(const Json &j)
{
    if (j.is_number_integer() || j.is_number_unsigned()) {
        const auto code = j.get<std::int64_t>();
        if (code == 0) {
            return ResultType::success;
        }
        if (code == -1) {
            return ResultType::error;
        }
    }
    throw ReadError("Invalid argument: `" + j.dump() + "` is not one of the supported values: 0, -1");
}

Json RecordTraits<ActionResult>::writeCode(const ResultType &code)
{
    return code == ResultType::success ? 0 : -1;
}

CoreEvent ActionResult::event() const
{
    try {
        return readRecord<CoreEvent>(data.value);
    } catch (const ReadError &e) {
        throw e.under("data");
    }
}

Result<AnyJson> ActionResult::toResult() const
{
    if (code == ResultType::success) {
        return Result<AnyJson>::success(data);
    }
    QString message;
    detail::printJson(message, data.value);
    return Result<AnyJson>::error(message);
}

} // namespace vantrel::model
