# Shared build rules: warnings, sanitizers, one static library per folder, test executables.

set(ONDARA_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)
if(ONDARA_WERROR)
  list(APPEND ONDARA_WARNINGS -Werror)
endif()

if(ONDARA_ASAN AND ONDARA_TSAN)
  message(FATAL_ERROR "ONDARA_ASAN and ONDARA_TSAN cannot be combined")
endif()
# The sanitizers' reports name files and lines only: line tables are all the debug information
# they need, and the builds take a third less time than with full debug information.
if(ONDARA_ASAN)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined -g1)
  add_link_options(-fsanitize=address,undefined)
endif()
if(ONDARA_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -g1)
  add_link_options(-fsanitize=thread)
endif()

function(ondara_add_subdirectory_if_present dir)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endfunction()

function(ondara_target_defaults target)
  target_compile_options(${target} PRIVATE ${ONDARA_WARNINGS})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# ondara_add_library(<name> [DEPS ...]): every .cpp/.h of the calling folder (not below it).
function(ondara_add_library name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.ui ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  add_library(${name} STATIC ${srcs})
  ondara_target_defaults(${name})
  target_link_libraries(${name} PUBLIC ${A_DEPS})
endfunction()

# Tests that hold a lock run one after another. ctest starts the costliest first: these go first,
# so that the rest of the suite fills the other cores beside that chain rather than after it.
set(ONDARA_LOCKED_TEST_COST 1000)

# Tests that start the program share nothing but the fixed ports it binds before it reads its
# context (file serving on 2500): each test process has its own runtime folder, so its own
# instance space. Run as root, each takes a network of its own and they run side by side;
# otherwise they hold one lock and run one at a time.
if(NOT DEFINED ONDARA_TEST_OWN_NETWORKS)
  execute_process(COMMAND id -u OUTPUT_VARIABLE ondara_uid OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(ondara_uid STREQUAL "0")
    set(ondara_own_networks ON)
  else()
    set(ondara_own_networks OFF)
  endif()
  set(ONDARA_TEST_OWN_NETWORKS ${ondara_own_networks} CACHE BOOL
      "Tests that start the program run side by side, each in a network of its own (the tests run as root)")
endif()

# The ctest properties of a test that starts the program. They go first, as the costliest.
function(ondara_program_test_properties out)
  set(props ENVIRONMENT ONDARA_TEST_OWN_NETWORK=1 COST ${ONDARA_LOCKED_TEST_COST})
  if(NOT ONDARA_TEST_OWN_NETWORKS)
    list(APPEND props RESOURCE_LOCK ondara_default_ports)
  endif()
  set(${out} ${props} PARENT_SCOPE)
endfunction()

# ondara_add_test_dir(<name> LABEL <label> [GUI] [DEPS ...]): one test executable from every
# .cpp of the calling folder, each test case discovered and run by ctest on its own.
# RESOURCE_LOCK serialises the folder's tests with every other test holding the same lock;
# PROCESSORS: the processors each test case keeps busy (ctest runs no more beside it than -j has
# room for); COST: ctest starts costlier tests first where it has no timings of its own (the
# longest display tests); PROGRAM: the tests start the program (see ondara_program_test_properties);
# SOURCES adds files from elsewhere (shared test support); TIMEOUT (seconds, 120 unless given)
# bounds each test case; ENVIRONMENT (VAR=value) is set for each test case (a GUI folder's screen).
function(ondara_add_test_dir name)
  cmake_parse_arguments(A "GUI;PROGRAM" "LABEL;RESOURCE_LOCK;TIMEOUT;PROCESSORS;COST" "DEPS;SOURCES;ENVIRONMENT"
                        ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_executable(${name} ${srcs} ${A_SOURCES})
  ondara_target_defaults(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # A test process that starts as an elevated program does finds the rights helper beside it.
  add_dependencies(${name} ondara_test_rights_helper)
  if(A_GUI)
    target_link_libraries(${name} PRIVATE ondara_test_main_gui)
  else()
    target_link_libraries(${name} PRIVATE ondara_test_main)
  endif()
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  if(NOT A_LABEL)
    set(A_LABEL unit)
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 120)
  endif()
  set(extra)
  if(A_RESOURCE_LOCK)
    set(extra RESOURCE_LOCK ${A_RESOURCE_LOCK} COST ${ONDARA_LOCKED_TEST_COST})
  endif()
  if(A_PROCESSORS)
    list(APPEND extra PROCESSORS ${A_PROCESSORS})
  endif()
  if(A_COST)
    list(APPEND extra COST ${A_COST})
  endif()
  if(A_PROGRAM)
    ondara_program_test_properties(program)
    # One ENVIRONMENT property: a second would replace the first.
    list(REMOVE_ITEM program ENVIRONMENT ONDARA_TEST_OWN_NETWORK=1)
    list(APPEND extra ${program})
    list(APPEND A_ENVIRONMENT ONDARA_TEST_OWN_NETWORK=1)
  endif()
  if(A_ENVIRONMENT)
    list(APPEND extra ENVIRONMENT "${A_ENVIRONMENT}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 120
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${A_LABEL} TIMEOUT ${A_TIMEOUT} ${extra})
endfunction()
