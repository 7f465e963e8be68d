# Target helpers: every library, test and benchmark of the project is made
# through these, so compile options, precompiled headers and test discovery
# stay uniform as the code grows.

# Adds every direct child folder that carries a CMakeLists.txt.
macro(vantrel_add_subdirectories)
  file(GLOB _vantrel_children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _vantrel_children)
  foreach(_child IN LISTS _vantrel_children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_child}
       AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_child}/CMakeLists.txt
       AND NOT _child MATCHES "^(build.*|\\..*)$")
      add_subdirectory(${_child})
    endif()
  endforeach()
endmacro()

# Precompiled header sets. The heavy headers are parsed once for the whole
# build instead of once per translation unit: each set is compiled once, in
# its own small target, and every target of that kind reuses it. One shared
# header per kind (rather than one per target) is what keeps a 2-core clean
# build short; a per-target header costs as much to build as it saves in a
# library of a dozen files.
set(VANTREL_PCH_STD <algorithm> <chrono> <functional> <map> <memory> <optional>
    <string> <string_view> <unordered_map> <utility> <variant> <vector>)
set(VANTREL_PCH_QTCORE <QByteArray> <QDateTime> <QDebug> <QDir> <QFile> <QHash> <QList>
    <QMap> <QObject> <QPointer> <QSet> <QString> <QStringList> <QTimer> <QVariant>)
set(VANTREL_PCH_core ${VANTREL_PCH_STD} ${VANTREL_PCH_QTCORE} <nlohmann/json.hpp>)
set(VANTREL_PCH_core_LIBS Qt6::Core nlohmann_json::nlohmann_json)
# The project's own headers that most libraries and tests above the model include: the
# configuration records and their field tables, the state store, the core's link and the
# coroutine task. Their templates took a third of each batch's compile time when every batch
# parsed them again. Only their folders are added to a set's target, not the libraries
# themselves: a library's macros (QT_NETWORK_LIB and the like) in the header would refuse it
# to the programs that do not define them.
set(VANTREL_PCH_PROJECT <QCoro/QCoroTask> <model/Config.h> <model/AppSettings.h> <model/ClashConfig.h>
    <model/Profile.h> <state/StateRoot.h> <viewstate/ConfigViewStates.h> <corelink/CoreService.h>
    <panel/api/PanelApi.h>)
set(VANTREL_PCH_PROJECT_INCLUDES ${PROJECT_SOURCE_DIR}/src)
set(VANTREL_PCH_PROJECT_SYSTEM_INCLUDES $<TARGET_PROPERTY:QCoro6::Core,INTERFACE_INCLUDE_DIRECTORIES>
    $<TARGET_PROPERTY:Qt6::Network,INTERFACE_INCLUDE_DIRECTORIES>)
set(VANTREL_PCH_network ${VANTREL_PCH_core} <QNetworkAccessManager> <QNetworkReply> <QTcpServer> <QTcpSocket>
    ${VANTREL_PCH_PROJECT})
set(VANTREL_PCH_network_LIBS Qt6::Core Qt6::Network nlohmann_json::nlohmann_json)
set(VANTREL_PCH_widgets ${VANTREL_PCH_core} <QPainter> <QWidget> <QLabel> <QApplication>
    ${VANTREL_PCH_PROJECT} <viewstate/LayoutViewStates.h> <app/AppController.h> <app/GlobalState.h>
    <panel/state/UserNotifier.h> <ui/kit/Theme.h> <ui/kit/TextStyle.h>)
set(VANTREL_PCH_widgets_LIBS Qt6::Widgets nlohmann_json::nlohmann_json)
set(VANTREL_PCH_boost ${VANTREL_PCH_STD} <boost/asio.hpp> <boost/beast.hpp> <nlohmann/json.hpp>)
set(VANTREL_PCH_boost_LIBS Boost::headers Threads::Threads nlohmann_json::nlohmann_json)
set(VANTREL_PCH_test <gtest/gtest.h> <gmock/gmock.h>)
set(VANTREL_PCH_test_LIBS GTest::gmock)
# The default of the test programs without widgets: every Qt test defines Qt Core's macro, and
# the project's headers took a third of such a batch's compile time when it parsed them again.
set(VANTREL_PCH_core_test ${VANTREL_PCH_core} ${VANTREL_PCH_PROJECT} ${VANTREL_PCH_test})
set(VANTREL_PCH_core_test_LIBS ${VANTREL_PCH_core_LIBS} GTest::gmock)
# The defaults of the test programs that name none: each of them otherwise parses Qt and gtest
# once more in its own batch.
set(VANTREL_PCH_network_test ${VANTREL_PCH_network} ${VANTREL_PCH_test})
set(VANTREL_PCH_network_test_LIBS ${VANTREL_PCH_network_LIBS} GTest::gmock)
set(VANTREL_PCH_widgets_test ${VANTREL_PCH_widgets} ${VANTREL_PCH_test})
set(VANTREL_PCH_widgets_test_LIBS ${VANTREL_PCH_widgets_LIBS} GTest::gmock)

function(vantrel_use_pch target kind)
  if(NOT VANTREL_PCH OR kind STREQUAL "none" OR kind STREQUAL "")
    return()
  endif()
  if(NOT DEFINED VANTREL_PCH_${kind})
    message(FATAL_ERROR "unknown precompiled header set '${kind}' for ${target}")
  endif()
  set(pch_target vantrel_pch_${kind})
  if(NOT TARGET ${pch_target})
    set(stub ${PROJECT_BINARY_DIR}/pch/${kind}.cpp)
    if(NOT EXISTS ${stub})
      file(WRITE ${stub} "// Compiles the shared precompiled header of this kind.\n")
    endif()
    add_library(${pch_target} OBJECT ${stub})
    target_link_libraries(${pch_target} PRIVATE vantrel_options ${VANTREL_PCH_${kind}_LIBS})
    target_include_directories(${pch_target} PRIVATE ${VANTREL_PCH_PROJECT_INCLUDES})
    target_include_directories(${pch_target} SYSTEM PRIVATE ${VANTREL_PCH_PROJECT_SYSTEM_INCLUDES})
    target_precompile_headers(${pch_target} PRIVATE ${VANTREL_PCH_${kind}})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${pch_target})
endfunction()

# vantrel_add_library(name SOURCES ... [PUBLIC libs] [PRIVATE libs] [PCH core|network|widgets|boost|none] [QT])
# QT turns on the meta-object compiler for the target.
function(vantrel_add_library name)
  cmake_parse_arguments(ARG "QT" "PCH" "SOURCES;PUBLIC;PRIVATE;INCLUDE" ${ARGN})
  if(VANTREL_SHARED_LIBS)
    add_library(${name} SHARED ${ARG_SOURCES})
  else()
    add_library(${name} STATIC ${ARG_SOURCES})
  endif()
  target_link_libraries(${name} PUBLIC vantrel_options ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
  if(ARG_INCLUDE)
    target_include_directories(${name} PUBLIC ${ARG_INCLUDE})
  else()
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  endif()
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
  vantrel_use_pch(${name} "${ARG_PCH}")
endfunction()

# vantrel_add_executable(name SOURCES ... [LINK libs] [PCH kind] [QT] [INCLUDE dirs])
# INCLUDE defaults to src/; the helper and the stand-ins name their own root.
function(vantrel_add_executable name)
  cmake_parse_arguments(ARG "QT" "PCH" "SOURCES;LINK;INCLUDE" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE vantrel_options ${ARG_LINK})
  if(NOT ARG_INCLUDE)
    set(ARG_INCLUDE ${PROJECT_SOURCE_DIR}/src)
  endif()
  target_include_directories(${name} PRIVATE ${ARG_INCLUDE})
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON AUTORCC ON)
  endif()
  vantrel_use_pch(${name} "${ARG_PCH}")
endfunction()

# Tests that start programs listening on the ports the product fixes (the fallback route's, the
# helper's) each run in a network namespace of their own where the machine lets us make one, so
# they need not take turns: their port locks are dropped. Elsewhere the locks hold them apart.
set(VANTREL_OWN_NETWORK "")
if(VANTREL_BUILD_TESTS)
  execute_process(COMMAND ${PROJECT_SOURCE_DIR}/tests/support/own-network true
    RESULT_VARIABLE _own_network_result OUTPUT_QUIET ERROR_QUIET)
  if(_own_network_result EQUAL 0)
    set(VANTREL_OWN_NETWORK ${PROJECT_SOURCE_DIR}/tests/support/own-network)
  else()
    message(STATUS "No network namespaces here: tests that share a fixed port take turns")
  endif()
endif()
set(VANTREL_PORT_LOCKS port_17890 helper_port)

# Drops RESOURCE_LOCK pairs that name a port lock when tests have networks of their own.
function(vantrel_without_port_locks out)
  set(result ${ARGN})
  if(VANTREL_OWN_NETWORK)
    foreach(lock IN LISTS VANTREL_PORT_LOCKS)
      list(FIND result ${lock} at)
      if(at GREATER 0)
        math(EXPR key "${at} - 1")
        list(GET result ${key} name)
        if(name STREQUAL "RESOURCE_LOCK")
          list(REMOVE_AT result ${key} ${at})
        endif()
      endif()
    endforeach()
  endif()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# vantrel_port_lock(test lock): the lock for a test added with add_test, unless it has a network
# of its own (its command then starts with ${VANTREL_OWN_NETWORK}).
function(vantrel_port_lock test lock)
  if(NOT VANTREL_OWN_NETWORK)
    set_tests_properties(${test} PROPERTIES RESOURCE_LOCK ${lock})
  endif()
endfunction()

# vantrel_add_test(name SOURCES ... [LINK libs] [GUI] [NOQT] [PCH kind] [ENV k=v ...] [TIMEOUT s]
#                  [PROPERTIES key value ...] [ALONE Suite.Case ...] [PER_SUITE])
# PROPERTIES are extra CTest properties for every test of the program, e.g. RESOURCE_LOCK for
# tests that must own a fixed port. All the program's suites run in one process, one CTest test
# named after the program: a sanitized program spends about half a second of processor time
# starting, a widget program more, and most suites take less than that, so a process per suite
# cost a two-core run minutes; one process also lets what a suite leaves behind meet the next.
# PER_SUITE gives each suite a process and a test of its own, for the programs whose suites are
# long (whole clients): as one test they would hold a slot for many minutes and end the run
# alone. The ALONE cases get a process each either way.
# One executable per library; CTest asks it for its suites when it runs them,
# so building never has to start a test binary. GUI tests get a
# QApplication on the offscreen platform, the others a QCoreApplication; NOQT
# tests (helper, stand-ins) use gtest's own main.
function(vantrel_add_test name)
  if(NOT VANTREL_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "GUI;NOQT;PER_SUITE" "PCH;TIMEOUT" "SOURCES;LINK;ENV;PROPERTIES;ALONE" ${ARGN})
  # A shared fixture's source is taken from its library, compiled once (tests/support).
  set(sources "")
  set(fixtures "")
  foreach(source IN LISTS ARG_SOURCES)
    get_filename_component(path ${source} ABSOLUTE)
    list(FIND VANTREL_TEST_FIXTURES ${path} at)
    if(at GREATER_EQUAL 0)
      math(EXPR at "${at} + 1")
      list(GET VANTREL_TEST_FIXTURES ${at} fixture)
      list(APPEND fixtures ${fixture})
    else()
      list(APPEND sources ${source})
    endif()
  endforeach()
  set(ARG_SOURCES ${sources})
  list(APPEND ARG_LINK ${fixtures})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_NOQT)
    target_link_libraries(${name} PRIVATE vantrel_options ${ARG_LINK} GTest::gmock GTest::gtest_main)
  elseif(ARG_GUI)
    target_link_libraries(${name} PRIVATE vantrel_options ${ARG_LINK} vantrel_test_main_gui)
  else()
    target_link_libraries(${name} PRIVATE vantrel_options ${ARG_LINK} vantrel_test_main)
  endif()
  # Few tests declare Qt classes of their own; the meta-object compiler's pass over a target
  # costs a build step and a compile even when it finds nothing.
  if(NOT ARG_NOQT)
    foreach(source IN LISTS ARG_SOURCES)
      get_filename_component(path ${source} ABSOLUTE)
      file(STRINGS ${path} declares REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE|\\.moc\"" LIMIT_COUNT 1)
      if(declares)
        set_target_properties(${name} PROPERTIES AUTOMOC ON)
        break()
      endif()
    endforeach()
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    VANTREL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VANTREL_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
    VANTREL_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
  # A precompiled header is refused where the program defines fewer of Qt's module macros than
  # the header was made with: the widget tests, which all link the widgets, take the widgets'
  # set, and the others the one made with Qt Core alone.
  if(NOT ARG_PCH AND NOT ARG_NOQT)
    if(ARG_GUI)
      set(ARG_PCH widgets_test)
    else()
      set(ARG_PCH core_test)
    endif()
  endif()
  if(ARG_PCH)
    vantrel_use_pch(${name} "${ARG_PCH}")
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  # The environment is set by running the program through `cmake -E env`, for the listing of
  # its suites and for every suite alike.
  set(emulator ${VANTREL_OWN_NETWORK} ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
    QTWEBENGINE_DISABLE_SANDBOX=1 ${VANTREL_SANITIZER_ENV} ${ARG_ENV})
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${emulator}")
  vantrel_without_port_locks(properties ${ARG_PROPERTIES})
  # The executable's name is a label, so a run can pick whole libraries (ctest -L).
  if(ARG_PER_SUITE)
    set(one_process OFF)
  else()
    set(one_process ON)
  endif()
  vantrel_discover_suites(${name} "${emulator}" ${ARG_TIMEOUT} "${ARG_ALONE}" ${one_process}
    "${ARG_SOURCES}" LABELS ${name} ${properties})
endfunction()

# vantrel_discover_suites(name executor timeout alone one_process sources properties...): one CTest
# test for all the program's suites when one_process, else one per gtest suite; one per case named
# in alone either way. A program whose suites share a process is written here, at configure time:
# its cost and time limit come from the cases its sources declare, so CTest never starts it only
# to ask. A sanitized program takes most of a second to start, and CTest reads the lists one after
# another before the first test, with one core idle. The other programs are listed when CTest runs
# and the program is newer than the list (VantrelSuites.cmake).
function(vantrel_discover_suites name executor timeout alone one_process sources)
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake")
  set(program "$<TARGET_FILE:${name}>")
  if(one_process)
    vantrel_count_cases(cases ${sources})
    set(SUITES_EXECUTABLE ${program})
    set(SUITES_EXECUTOR ${executor})
    set(SUITES_WORKING_DIR ${CMAKE_CURRENT_BINARY_DIR})
    set(SUITES_TIMEOUT ${timeout})
    set(SUITES_PROPERTIES ${ARGN})
    set(content "")
    include(${PROJECT_SOURCE_DIR}/cmake/VantrelSuiteTests.cmake)
    add_cases_test(${name} "*" ${cases} ${alone})
    string(CONCAT content "if(EXISTS [==[${program}]==])\n" "${content}" "else()\n"
      "  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\n" "endif()\n")
    file(GENERATE OUTPUT ${include_file} CONTENT "${content}")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
    return()
  endif()
  string(CONCAT content
    "if(EXISTS [==[${program}]==])\n"
    "  if(NOT EXISTS [==[${list_file}]==] OR [==[${program}]==] IS_NEWER_THAN [==[${list_file}]==]\n"
    "     OR \"\${CMAKE_CURRENT_LIST_FILE}\" IS_NEWER_THAN [==[${list_file}]==]\n"
    "     OR [==[${PROJECT_SOURCE_DIR}/cmake/VantrelSuites.cmake]==] IS_NEWER_THAN [==[${list_file}]==]\n"
    "     OR [==[${PROJECT_SOURCE_DIR}/cmake/VantrelSuiteTests.cmake]==] IS_NEWER_THAN [==[${list_file}]==])\n"
    "    set(SUITES_EXECUTABLE [==[${program}]==])\n"
    "    set(SUITES_EXECUTOR [==[${executor}]==])\n"
    "    set(SUITES_WORKING_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])\n"
    "    set(SUITES_TIMEOUT ${timeout})\n"
    "    set(SUITES_PROPERTIES [==[${ARGN}]==])\n"
    "    set(SUITES_ALONE [==[${alone}]==])\n"
    "    set(SUITES_FILE [==[${list_file}]==])\n"
    "    include([==[${PROJECT_SOURCE_DIR}/cmake/VantrelSuites.cmake]==])\n"
    "  endif()\n"
    "  include([==[${list_file}]==])\n"
    "else()\n"
    "  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\n"
    "endif()\n")
  file(GENERATE OUTPUT ${include_file} CONTENT "${content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# vantrel_count_cases(out sources...): the cases the sources declare with gtest's macros, at least
# one. A parameterised case counts once, whatever it is instantiated with: the count only orders
# the tests and scales a program's time limit, both of which a few cases either way leave alone.
function(vantrel_count_cases out)
  set(count 0)
  foreach(source IN LISTS ARGN)
    get_filename_component(path ${source} ABSOLUTE)
    if(path MATCHES "\\.(cpp|cc)$")
      file(STRINGS ${path} declared REGEX "^ *(TYPED_)?TEST(_F|_P)? *\\(")
      list(LENGTH declared found)
      math(EXPR count "${count} + ${found}")
    endif()
  endforeach()
  if(count EQUAL 0)
    set(count 1)
  endif()
  set(${out} ${count} PARENT_SCOPE)
endfunction()

# vantrel_add_benchmark(name SOURCES ... [LINK libs] [QT])
function(vantrel_add_benchmark name)
  if(NOT VANTREL_BUILD_BENCH)
    return()
  endif()
  cmake_parse_arguments(ARG "QT" "PCH" "SOURCES;LINK" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE vantrel_options ${ARG_LINK} benchmark::benchmark)
  target_compile_definitions(${name} PRIVATE VANTREL_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
  vantrel_use_pch(${name} "${ARG_PCH}")
endfunction()

# Compiles a target's moc output in one of its own batches. CMake keeps the unit it writes for
# that out of the batches, so on its own it parsed the target's headers, and Qt's past the shared
# header, once more: about a second for each of the 56 targets of a clean build. A unit of
# ours includes it and takes a batch's place; CMake's own is kept as a header, not compiled.
function(vantrel_mocs_in_batch target)
  get_target_property(autogen ${target} AUTOGEN_BUILD_DIR)
  if(NOT autogen)
    get_target_property(binary_dir ${target} BINARY_DIR)
    set(autogen ${binary_dir}/${target}_autogen)
  endif()
  set(unit ${PROJECT_BINARY_DIR}/mocs/${target}.cpp)
  file(CONFIGURE OUTPUT ${unit} CONTENT "#include \"${autogen}/mocs_compilation.cpp\"\n")
  target_sources(${target} PRIVATE ${unit})
  set_source_files_properties(${unit} TARGET_DIRECTORY ${target} PROPERTIES SKIP_AUTOGEN ON)
  set_source_files_properties(${autogen}/mocs_compilation.cpp TARGET_DIRECTORY ${target}
    PROPERTIES HEADER_FILE_ONLY ON)
endfunction()

# Sets the moc of every target under a folder that turns AUTOMOC on, and compiles its output in
# the target's batches (vantrel_mocs_in_batch). A wrapper cannot take
# arguments of its own through AUTOMOC_EXECUTABLE, so moc's path is handed to it in a generated
# script.
function(vantrel_moc_without_includes dir)
  if(NOT TARGET Qt6::moc)
    return()
  endif()
  set(wrapper ${PROJECT_BINARY_DIR}/tools/moc)
  get_target_property(moc Qt6::moc LOCATION)
  file(WRITE ${wrapper}
    "#!/bin/sh\nexec \"${PROJECT_SOURCE_DIR}/cmake/tools/moc-headers-only\" \"${moc}\" \"$@\"\n")
  file(CHMOD ${wrapper} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(automoc ${target} AUTOMOC)
    if(automoc)
      set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE ${wrapper})
      vantrel_mocs_in_batch(${target})
    endif()
  endforeach()
  get_property(children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(child IN LISTS children)
    vantrel_moc_without_includes(${child})
  endforeach()
endfunction()
