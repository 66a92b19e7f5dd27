# Removes what the last `cmake --install` of a build folder installed: each
# file its install_manifest.txt names (under DESTDIR when set, as installing
# put it), then each folder that installing made, when it is empty. A folder
# that held something before, or that holds something else now, stays.
#
#   cmake -D SCOURLET_BUILD_DIR=<build folder> -P cmake/Uninstall.cmake
#   (the build's `uninstall` target runs it for its own folder)
cmake_minimum_required(VERSION 3.25)

if(NOT SCOURLET_BUILD_DIR)
    message(FATAL_ERROR "Name the build folder: cmake -D SCOURLET_BUILD_DIR=<folder> -P Uninstall.cmake")
endif()
set(manifest "${SCOURLET_BUILD_DIR}/install_manifest.txt")
set(folderRecord "${SCOURLET_BUILD_DIR}/install_folders.txt")
if(NOT EXISTS "${manifest}")
    message(FATAL_ERROR "Nothing to uninstall: ${SCOURLET_BUILD_DIR} holds no install_manifest.txt "
                        "(it is written by `cmake --install` of that folder and removed by a complete uninstall)")
endif()

set(failed "")
file(STRINGS "${manifest}" installed)
foreach(file IN LISTS installed)
    set(path "$ENV{DESTDIR}${file}")
    if(NOT EXISTS "${path}" AND NOT IS_SYMLINK "${path}")
        message(STATUS "Already gone: ${path}")
        continue()
    endif()
    message(STATUS "Removing: ${path}")
    file(REMOVE "${path}")
    if(EXISTS "${path}" OR IS_SYMLINK "${path}")
        list(APPEND failed "${path}")
    endif()
endforeach()

# Deepest first, so that a folder's own folders are gone before it is tried.
# rmdir removes a folder only while it is empty, and leaves it otherwise.
if(EXISTS "${folderRecord}")
    file(STRINGS "${folderRecord}" folders)
    list(SORT folders)
    list(REVERSE folders)
    foreach(folder IN LISTS folders)
        if(NOT IS_DIRECTORY "${folder}")
            continue()
        endif()
        execute_process(COMMAND rmdir -- "${folder}" RESULT_VARIABLE status
                        OUTPUT_QUIET ERROR_QUIET)
        if(status EQUAL 0)
            message(STATUS "Removing: ${folder}/")
        else()
            message(STATUS "Kept, not empty: ${folder}/")
        endif()
    endforeach()
endif()

if(failed)
    list(JOIN failed "\n  " list)
    message(FATAL_ERROR "Could not remove (run as the user who installed, e.g. with sudo):\n  ${list}")
endif()
file(REMOVE "${manifest}" "${folderRecord}")
