# The Node.js the page is built and tested with: the one scripts/setup installed into build/node
# when the system's is too old for the page's tools, else the one on the search path.
# TOLVANE_WITH_NODE runs a command with that Node first on its search path, so npm and the
# programs it starts (vite, vitest, node --test) all run on it.
find_program(TOLVANE_NODE node HINTS ${PROJECT_SOURCE_DIR}/build/node/node_modules/.bin NO_CACHE)
if(NOT TOLVANE_NODE)
  message(FATAL_ERROR "No Node.js found to build the page: run scripts/setup")
endif()
execute_process(COMMAND ${TOLVANE_NODE} --version OUTPUT_VARIABLE node_version
                OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/node-meets-engines ${node_version}
                RESULT_VARIABLE node_fits ERROR_VARIABLE node_misfit)
if(NOT node_fits EQUAL 0)
  message(FATAL_ERROR "${TOLVANE_NODE}: ${node_misfit}Run scripts/setup to install one that fits.")
endif()
cmake_path(GET TOLVANE_NODE PARENT_PATH node_dir)
set(TOLVANE_WITH_NODE ${CMAKE_COMMAND} -E env --modify PATH=path_list_prepend:${node_dir})
