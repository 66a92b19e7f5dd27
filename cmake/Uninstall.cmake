# Removes what the last `cmake --install` of a build folder installed: each
# file its install_manifest.txt names (under DESTDIR when set, as installing
# put it) that still holds what was installed (install_digests.txt), then each
# folder that installing made, when it is empty. What stands in a file's place
# now (a link, a folder, other content) is someone else's and stays, said so;
# where the Advanced pane's installer moved the installed file aside for its
# link, that copy is named. A folder that held something before, or that holds
# something else now, stays.
#
#   cmake -D SCOURLET_BUILD_DIR=<build folder> -P cmake/Uninstall.cmake
#   (the build's `uninstall` target runs it for its own folder)
cmake_minimum_required(VERSION 3.25)

if(NOT SCOURLET_BUILD_DIR)
    message(FATAL_ERROR "Name the build folder: cmake -D SCOURLET_BUILD_DIR=<folder> -P Uninstall.cmake")
endif()
set(manifest "${SCOURLET_BUILD_DIR}/install_manifest.txt")
set(folderRecord "${SCOURLET_BUILD_DIR}/install_folders.txt")
set(digestRecord "${SCOURLET_BUILD_DIR}/install_digests.txt")
if(NOT EXISTS "${manifest}")
    message(FATAL_ERROR "Nothing to uninstall: ${SCOURLET_BUILD_DIR} holds no install_manifest.txt "
                        "(it is written by `cmake --install` of that folder and removed by a complete uninstall)")
endif()

# The digest each file had when installed, by its place. An install made
# before digests were recorded has none: its files are known by kind alone.
set(digestPaths "")
set(digests "")
if(EXISTS "${digestRecord}")
    file(STRINGS "${digestRecord}" lines)
    foreach(line IN LISTS lines)
        if(line MATCHES "^([0-9a-f]+)  (.+)$")
            list(APPEND digests "${CMAKE_MATCH_1}")
            list(APPEND digestPaths "${CMAKE_MATCH_2}")
        endif()
    endforeach()
endif()

# Names a copy beside <path> with the installed digest under the name the
# Advanced pane's installer gives a file it moves aside (<name>.replaced-<date>).
function(name_moved_aside path digest)
    if(NOT digest)
        return()
    endif()
    get_filename_component(folder "${path}" DIRECTORY)
    get_filename_component(name "${path}" NAME)
    file(GLOB asides LIST_DIRECTORIES false "${folder}/${name}.replaced-*")
    foreach(aside IN LISTS asides)
        if(NOT IS_SYMLINK "${aside}")
            file(SHA256 "${aside}" held)
            if(held STREQUAL digest)
                message(STATUS "  The file installed there was moved aside as ${aside}; "
                               "it is left for you to delete.")
            endif()
        endif()
    endforeach()
endfunction()

set(failed "")
file(STRINGS "${manifest}" installed)
foreach(file IN LISTS installed)
    set(path "$ENV{DESTDIR}${file}")
    if(NOT EXISTS "${path}" AND NOT IS_SYMLINK "${path}")
        message(STATUS "Already gone: ${path}")
        continue()
    endif()
    set(digest "")
    list(FIND digestPaths "${file}" at)
    if(at GREATER -1)
        list(GET digests ${at} digest)
    endif()
    if(IS_SYMLINK "${path}")
        file(READ_SYMLINK "${path}" target)
        message(STATUS "Kept: ${path}, now a link to ${target}, not the file installed "
                       "(the Advanced pane's Install Command Line Tool makes such a link)")
        name_moved_aside("${path}" "${digest}")
        continue()
    endif()
    if(IS_DIRECTORY "${path}")
        message(STATUS "Kept: ${path}, now a folder, not the file installed")
        continue()
    endif()
    if(digest)
        file(SHA256 "${path}" held)
        if(NOT held STREQUAL digest)
            message(STATUS "Kept: ${path}, changed since it was installed")
            continue()
        endif()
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
file(REMOVE "${manifest}" "${folderRecord}" "${digestRecord}")
