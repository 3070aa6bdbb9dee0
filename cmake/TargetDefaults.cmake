# Settings every target of ours shares: warnings, sanitizers, the include root.
if(TOLVANE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(TOLVANE_SANITIZE_THREAD)
  # ThreadSanitizer does not model the release-then-acquire-fence with which Asio counts the
  # references of a shared executor, and would report its free as a race. Without std::atomic,
  # Asio counts them with acquire-release atomic operations, which it models; g++ still warns once
  # per file of the fences Asio keeps elsewhere (-Wtsan).
  add_compile_definitions(BOOST_ASIO_DISABLE_STD_ATOMIC)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -Wno-tsan)
  add_link_options(-fsanitize=thread)
endif()
if(TOLVANE_BUILD_FUZZ)
  # Everything a fuzz target links carries the fuzzer's coverage hooks; only the targets
  # themselves link libFuzzer's main. clang 16 reads libstdc++ 12's <expected> only when told
  # its concepts are complete.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer -Wno-macro-redefined
                      $<$<COMPILE_LANGUAGE:CXX>:-D__cpp_concepts=202002L>)
  add_link_options(-fsanitize=address,undefined)
endif()

function(tolvane_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
  target_compile_definitions(${target} PUBLIC BOOST_ASIO_NO_DEPRECATED)
endfunction()

# tolvane_library(NAME SOURCES... [LIBS...]): one static library of a source folder.
function(tolvane_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  tolvane_target_defaults(${name})
endfunction()
