#pragma once

#include "Database.h"
#include "Options.h"

#include <cstdint>
#include <string>

namespace vantrel::panel {

// Plans, quotas and usage are kept in bytes.
inline constexpr std::int64_t kGiB = 1024LL * 1024 * 1024;

void createSchema(Database &db);
// Fills a fresh database with the demo account and believable data. Returns
// the lines to print, or nothing when the database was seeded before.
std::vector<std::string> seedIfEmpty(Database &db, const Options &options, std::int64_t now);

// Values every new account needs.
std::string newSubscriptionToken();
std::string newUuid();

} // namespace vantrel::panel
