include(${CMAKE_CURRENT_LIST_DIR}/StandIn.cmake)
vantrel_standin(Boost::headers HEADERS /usr/include/boost)
