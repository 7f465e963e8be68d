include(${CMAKE_CURRENT_LIST_DIR}/StandIn.cmake)
vantrel_standin(libzip::zip HEADERS /usr/include/zip.h /usr/include/zipconf.h)
