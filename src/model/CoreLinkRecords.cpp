#include "model/CoreLinkRecords.h"

#include <utility>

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

namespace {

// Reads a record whose "data" member holds arbitrary JSON, moving that member instead of copying
// it: the value is taken out first and the rest read as usual. A record that is no object is read
// untouched, so that it fails as readRecord makes it fail.
template <Record R> R readMovingData(Json &j)
{
    Json data;
    if (j.is_object()) {
        const auto found = j.find("data");
        if (found != j.end()) {
            data = std::exchange(*found, nullptr);
        }
    }
    R record = readRecord<R>(j);
    record.data.value = std::move(data);
    return record;
}

} // namespace

ActionResult readActionResult(Json &&j)
{
    return readMovingData<ActionResult>(j);
}

CoreEvent ActionResult::event() const &
{
    try {
        return readRecord<CoreEvent>(data.value);
    } catch (const ReadError &e) {
        throw e.under("data");
    }
}

CoreEvent ActionResult::event() &&
{
    try {
        return readMovingData<CoreEvent>(data.value);
    } catch (const ReadError &e) {
        throw e.under("data");
    }
}

Result<AnyJson> ActionResult::toResult() const &
{
    if (code == ResultType::success) {
        return Result<AnyJson>::success(data);
    }
    return Result<AnyJson>::error(printValue(data));
}

Result<AnyJson> ActionResult::toResult() &&
{
    if (code == ResultType::success) {
        return Result<AnyJson>::success(std::move(data));
    }
    return Result<AnyJson>::error(printValue(data));
}

} // namespace vantrel::model
