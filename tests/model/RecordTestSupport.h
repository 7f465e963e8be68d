#pragma once

#include "model/FieldTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel::model::test {

template <Record R> std::vector<std::string> tableKeys()
{
    std::vector<std::string> keys;
    std::apply([&](const auto &...f) { (keys.emplace_back(f.key), ...); }, RecordTraits<R>::fields);
    return keys;
}

inline std::vector<std::string> jsonKeys(const Json &j)
{
    std::vector<std::string> keys;
    for (const auto &[key, value] : j.items()) {
        keys.push_back(key);
    }
    return keys;
}

// Walks the field table: every field of `sample` must differ from the
// default, survive write and read, and the keys come out in table order.
template <Record R> void expectFullRoundTrip(const R &sample)
{
    const R defaults {};
    std::vector<std::string> unchanged;
    std::apply(
        [&](const auto &...f) {
            ((sample.*f.member == defaults.*f.member ? void(unchanged.emplace_back(f.key)) : void(0)), ...);
        },
        RecordTraits<R>::fields);
    EXPECT_TRUE(unchanged.empty()) << "sample leaves fields at their default, first: " << unchanged.front();
    const Json written = writeRecord(sample);
    EXPECT_EQ(jsonKeys(written), tableKeys<R>());
    const Json reparsed = Json::parse(written.dump());
    const R back = readRecord<R>(reparsed);
    EXPECT_TRUE(back == sample) << printRecord(back).toStdString() << "\n!=\n"
                                << printRecord(sample).toStdString();
}

} // namespace vantrel::model::test
