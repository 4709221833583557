// A history's file changed as anyone with the sqlite3 program could change
// it, for the tests of what its readers make of a crafted file. In a test
// process SQLite opens files only in a folder that the history's store has
// allowed, so the file's own folder is allowed for the while.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "companion/history/files.h"

inline void Craft(const std::string& path, const std::string& sql) {
  std::string why;
  ASSERT_TRUE(ConfineHistoryFiles(path, why)) << why;
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* message = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << sql << ": " << message;
  sqlite3_free(message);
  sqlite3_close(db);
  ReleaseHistoryFiles();
}
