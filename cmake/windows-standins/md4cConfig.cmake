include(${CMAKE_CURRENT_LIST_DIR}/StandIn.cmake)
vantrel_standin(md4c::md4c HEADERS /usr/include/md4c.h)
vantrel_standin(md4c::md4c-html HEADERS /usr/include/md4c-html.h LINK md4c::md4c)
