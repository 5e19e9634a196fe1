# Checks the include layering of the libraries (shared/DESIGN.md section 1), run by CTest:
#   cmake -D SOURCE_DIR=<folder holding the library folders> -D "WIDGET_HEADERS=<dir>|<dir>"
#         [-D EXPECT_FILE=<file>] -P AmbrelIncludeLayering.cmake
# A library includes headers of itself and of the libraries below it only, and nothing below the user-
# interface kit includes a header of Qt Widgets (or of Qt Print Support, which needs widgets). Every
# folder of SOURCE_DIR must be known here, so a new library is placed in the layering when it arrives.
# Without EXPECT_FILE any violation fails the run; with it (for the checker's own test on a small tree)
# the run fails unless the violations are exactly the lines of that file.

# Folder (relative to SOURCE_DIR, the longest match wins) → library.
set(folders
    "Platform/Core=core" "Platform/Dispatch=dispatch" "Platform/Sqlite=sqlite" "Logging=logging" "Platform=platform"
    "Additions=model" "Tokens=model" "Model=model" "Storage=storage" "Migration=migration"
    "Layout/Printing/Qt=printing" "Layout=layout" "Sync=sync" "Interchange=interchange" "Mail=mail" "HTTP=http"
    "ViewsAndControls=ui" "Workbench=workbench" "LayoutDesigner=designer" "main.cpp=app")
# Library → the libraries it may include besides itself (all of them, not only the next layer down).
set(below_core "")
set(below_dispatch core)
set(below_sqlite core)
set(below_logging core dispatch)
set(below_platform core dispatch logging sqlite)
set(below_model ${below_platform} platform)
set(below_storage ${below_model} model)
set(below_layout ${below_storage} storage)
set(below_printing ${below_layout} layout)
# Migration works on the layout classes; the storage layer reaches it only through the migrator that the
# workbench installs into the document services.
set(below_migration ${below_layout} layout)
set(below_sync ${below_storage} storage)
set(below_interchange ${below_storage} storage)
set(below_mail ${below_layout} layout)
# The JSON API writes dates with the interchange's ISO 8601 formatter, the one printer of such dates.
set(below_http ${below_layout} layout interchange)
# The kit's interface services hand out the Qt print service, so the kit links printing.
set(below_ui ${below_layout} layout printing sync interchange mail http)
# The workbench sets the application up, installing the store migrator among the rest.
set(below_workbench ${below_ui} ui migration)
set(below_designer ${below_ui} ui)
set(below_app ${below_workbench} workbench designer)
# The libraries that may use widgets.
set(widget_libraries ui workbench designer printing app)

function(library_of path result)
    set(best "")
    set(best_length 0)
    foreach(entry IN LISTS folders)
        string(REPLACE "=" ";" pair "${entry}")
        list(GET pair 0 folder)
        list(GET pair 1 library)
        string(LENGTH "${folder}" length)
        if((path STREQUAL folder OR path MATCHES "^${folder}/") AND length GREATER best_length)
            set(best "${library}")
            set(best_length ${length})
        endif()
    endforeach()
    set(${result} "${best}" PARENT_SCOPE)
endfunction()

set(widget_names "")
string(REPLACE "|" ";" widget_dirs "${WIDGET_HEADERS}")
foreach(dir IN LISTS widget_dirs)
    file(GLOB names RELATIVE "${dir}" "${dir}/Q*" "${dir}/q*.h")
    list(APPEND widget_names ${names})
endforeach()
if(NOT widget_names)
    message(FATAL_ERROR "No Qt Widgets headers in \"${WIDGET_HEADERS}\": the check would see none.")
endif()

set(violations "")
file(GLOB top RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*")
foreach(entry IN LISTS top)
    if(entry STREQUAL "CMakeLists.txt")
        continue()
    endif()
    library_of("${entry}" library)
    if(library STREQUAL "" AND NOT IS_DIRECTORY "${SOURCE_DIR}/${entry}")
        continue()
    endif()
    if(library STREQUAL "")
        list(APPEND violations "${entry}: a folder that is no known library")
    endif()
endforeach()

file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
list(SORT files)
foreach(file IN LISTS files)
    library_of("${file}" library)
    if(library STREQUAL "")
        continue() # reported with its folder
    endif()
    file(STRINGS "${SOURCE_DIR}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]*)[>\"].*$" "\\1;\\2" parts "${line}")
        list(GET parts 0 kind)
        list(GET parts 1 header)
        if(kind STREQUAL "\"")
            if(NOT header MATCHES "/")
                continue() # a file of the same folder, or one the build generates
            endif()
            library_of("${header}" included)
            if(included STREQUAL "" OR included STREQUAL library)
                continue()
            endif()
            list(FIND below_${library} "${included}" found)
            if(found EQUAL -1)
                list(APPEND violations "${file}: includes ${header} of ${included}, above ${library}")
            endif()
        else()
            list(FIND widget_libraries "${library}" may_use_widgets)
            if(NOT may_use_widgets EQUAL -1)
                continue()
            endif()
            string(REGEX REPLACE "^.*/" "" name "${header}")
            list(FIND widget_names "${name}" widget)
            if(header MATCHES "^Qt(Widgets|PrintSupport)/" OR NOT widget EQUAL -1)
                list(APPEND violations "${file}: includes <${header}> of Qt Widgets in ${library}")
            endif()
        endif()
    endforeach()
endforeach()

foreach(violation IN LISTS violations)
    message("${violation}")
endforeach()
if(DEFINED EXPECT_FILE)
    file(STRINGS "${EXPECT_FILE}" expected)
    list(SORT expected)
    list(SORT violations)
    if(NOT violations STREQUAL expected)
        message(FATAL_ERROR "The checker found other violations than expected:\n  ${expected}")
    endif()
elseif(violations)
    list(LENGTH violations count)
    message(FATAL_ERROR "${count} includes break the layering of the libraries (shared/DESIGN.md section 1).")
else()
    message("The includes of ${SOURCE_DIR} follow the layering of the libraries.")
endif()
