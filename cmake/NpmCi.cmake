# Installs the page's packages with `npm ci` unless node_modules already matches the lock file.
# `npm ci` wipes node_modules first, so skipping it when nothing changed keeps several build
# trees from pulling the folder from under each other.
#   ${TOLVANE_WITH_NODE} cmake -DFRONTEND_DIR=<dir> -P NpmCi.cmake
# Build trees may install at the same time; one at a time, each then sees the other's install.
file(LOCK ${FRONTEND_DIR}/.npm-ci.lock GUARD PROCESS TIMEOUT 900)

set(lock ${FRONTEND_DIR}/package-lock.json)
set(installed ${FRONTEND_DIR}/node_modules/.installed-package-lock.json)
if(EXISTS ${installed})
  file(SHA256 ${lock} wanted)
  file(SHA256 ${installed} have)
  if(wanted STREQUAL have)
    return()
  endif()
endif()
execute_process(COMMAND npm ci --no-audit --no-fund --loglevel=error
                WORKING_DIRECTORY ${FRONTEND_DIR} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "npm ci failed in ${FRONTEND_DIR}")
endif()
file(COPY_FILE ${lock} ${installed})
