include(${CMAKE_CURRENT_LIST_DIR}/StandIn.cmake)
vantrel_standin(yaml-cpp HEADERS /usr/include/yaml-cpp)
