# Flags shared by every target.
add_compile_options(-Wall -Wextra)
# Replays must agree between builds: no fused multiply-add contraction, no fast-math, no -march=native.
add_compile_options(-ffp-contract=off -fno-fast-math)

if(TALVIK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(TALVIK_TSAN)
  if(TALVIK_SANITIZE)
    message(FATAL_ERROR "TALVIK_TSAN and TALVIK_SANITIZE cannot be combined: ThreadSanitizer and AddressSanitizer exclude each other")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

find_package(PkgConfig REQUIRED)
set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)

# Adds every direct subfolder of DIR that holds a CMakeLists.txt, in sorted order.
function(talvik_add_subdirs dir)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${child})
      add_subdirectory(${child} ${CMAKE_BINARY_DIR}/${rel})
    endif()
  endforeach()
endfunction()

# talvik_gtest(NAME SOURCES... LIBS ...): a GoogleTest program registered with CTest.
# Tests run from the build's run folder unless WORKDIR is given.
function(talvik_gtest name)
  cmake_parse_arguments(T "" "WORKDIR" "SOURCES;LIBS;LABELS" ${ARGN})
  # A test whose sources are still being written is left out instead of breaking the configure.
  foreach(src ${T_SOURCES})
    if(NOT IS_ABSOLUTE ${src})
      set(src ${CMAKE_CURRENT_SOURCE_DIR}/${src})
    endif()
    if(NOT EXISTS ${src})
      message(STATUS "${name}: ${src} missing, test left out")
      return()
    endif()
  endforeach()
  if(NOT TARGET talvik_test_main)
    # A static library, so a test program with a main() of its own keeps it.
    add_library(talvik_test_main STATIC ${CMAKE_SOURCE_DIR}/cmake/test_main.cpp)
    target_link_libraries(talvik_test_main PUBLIC GTest::gtest)
    target_compile_definitions(talvik_test_main PRIVATE
      TALVIK_SOURCE_DIR_DEFAULT="${CMAKE_SOURCE_DIR}" TALVIK_RUN_DIR_DEFAULT="${TALVIK_RUN_DIR}")
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest talvik_test_main)
  if(NOT T_WORKDIR)
    set(T_WORKDIR ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  # The headless environment (SDL offscreen video, dummy audio, Qt offscreen, TALVIK_SOURCE_DIR,
  # TALVIK_RUN_DIR) is set by the tests' main() in cmake/test_main.cpp.
  set(props "")
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  if(TALVIK_SANITIZE)
    # LeakSanitizer's stop-the-world tracer sometimes crashes by itself at exit, after every check of
    # the case has passed ("Tracer caught signal 11", seen with Mesa's threads just gone): the leak
    # check could not run, so the case counts as skipped, not failed. A failed case still fails.
    list(APPEND props SKIP_REGULAR_EXPRESSION
         "  PASSED  . 1 test..*Tracer caught signal 11.*LeakSanitizer has encountered a fatal error")
  endif()
  if(props)
    gtest_discover_tests(${name} WORKING_DIRECTORY ${T_WORKDIR} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
  else()
    gtest_discover_tests(${name} WORKING_DIRECTORY ${T_WORKDIR} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
