#pragma once

// The stand-in's database schema and its migrations. The schema version is SQLite's
// user_version; each migration runs in its own write transaction and raises it by one, so an
// interrupted upgrade resumes where it stopped. A data folder written by a newer stand-in is
// refused rather than guessed at.

namespace standin {

class Database;

// Brings `database` to the current schema. Throws StandinError.
void migrate(Database& database);

// The schema version this build writes.
int currentSchemaVersion();

} // namespace standin
