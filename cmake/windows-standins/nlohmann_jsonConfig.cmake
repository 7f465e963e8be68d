include(${CMAKE_CURRENT_LIST_DIR}/StandIn.cmake)
vantrel_standin(nlohmann_json::nlohmann_json HEADERS /usr/include/nlohmann)
