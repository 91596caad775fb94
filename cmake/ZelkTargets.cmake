# Warnings and sanitizers are defined once here and linked into every target.
add_library(zelk_warnings INTERFACE)
target_compile_options(zelk_warnings INTERFACE -Wall -Wextra -Wno-missing-field-initializers)
# GCC 12 warns -Wrestrict inside libstdc++'s string replace when it inlines
# it at -O3, the Release level (a plain `s = "0"` or `"[" + std::string(...)`
# in our code); the overlap it reports cannot happen and GCC 13 no longer
# reports it (GCC bug 105329). -O2 builds keep the warning.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(zelk_warnings INTERFACE $<$<CONFIG:Release>:-Wno-restrict>)
endif()
if(ZELK_WERROR)
  target_compile_options(zelk_warnings INTERFACE -Werror)
endif()
if(ZELK_SANITIZE)
  target_compile_options(zelk_warnings INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                 -fno-sanitize-recover=undefined)
  target_link_options(zelk_warnings INTERFACE -fsanitize=address,undefined)
endif()
if(ZELK_TSAN)
  if(ZELK_SANITIZE)
    message(FATAL_ERROR "ZELK_TSAN and ZELK_SANITIZE cannot be combined")
  endif()
  target_compile_options(zelk_warnings INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(zelk_warnings INTERFACE -fsanitize=thread)
endif()
if(ZELK_FUZZ)
  target_compile_options(zelk_warnings INTERFACE -fsanitize=fuzzer-no-link,address,undefined)
  target_link_options(zelk_warnings INTERFACE -fsanitize=address,undefined)
endif()

# zelk_subsystem(<name> [DEPS targets...]): a static library zelk_<name> from
# every .cpp in the current folder (an interface library while it has none).
function(zelk_subsystem name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(target zelk_${name})
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC zelk_warnings ${ARG_DEPS})
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE zelk_warnings ${ARG_DEPS})
  endif()
  add_library(zelk::${name} ALIAS ${target})
endfunction()

# zelk_test(<name> [DEPS targets...]): one GoogleTest binary from every .cpp in
# the current folder, each test registered with CTest.
function(zelk_test name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  set(target test_${name})
  add_executable(${target} ${sources})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE zelk_warnings ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST
                       PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ZELK_AUDIO=simulated")
endfunction()
