include(${CMAKE_CURRENT_LIST_DIR}/StandIn.cmake)
vantrel_standin(SQLite::SQLite3 HEADERS /usr/include/sqlite3.h)
