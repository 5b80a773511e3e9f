# Every dependency comes from a Debian 12 package (see scripts/install-deps.sh).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# wxWidgets: the core library may use wxBase only; the GUI library gets the rest.
find_package(wxWidgets 3.2 REQUIRED COMPONENTS base)
set(TALVERO_WX_BASE_LIBRARIES ${wxWidgets_LIBRARIES})
set(TALVERO_WX_BASE_INCLUDE_DIRS ${wxWidgets_INCLUDE_DIRS})
set(TALVERO_WX_DEFINITIONS ${wxWidgets_DEFINITIONS})
set(TALVERO_WX_CXX_FLAGS ${wxWidgets_CXX_FLAGS})
unset(wxWidgets_LIBRARIES)
find_package(wxWidgets 3.2 REQUIRED COMPONENTS richtext aui html adv xml net core base)
set(TALVERO_WX_GUI_LIBRARIES ${wxWidgets_LIBRARIES})

add_library(talvero_wx_base INTERFACE)
target_include_directories(talvero_wx_base SYSTEM INTERFACE ${TALVERO_WX_BASE_INCLUDE_DIRS})
target_compile_definitions(talvero_wx_base INTERFACE ${TALVERO_WX_DEFINITIONS})
target_compile_options(talvero_wx_base INTERFACE ${TALVERO_WX_CXX_FLAGS})
target_link_libraries(talvero_wx_base INTERFACE ${TALVERO_WX_BASE_LIBRARIES})

add_library(talvero_wx_gui INTERFACE)
target_link_libraries(talvero_wx_gui INTERFACE talvero_wx_base ${TALVERO_WX_GUI_LIBRARIES})

pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(GSF REQUIRED IMPORTED_TARGET libgsf-1)
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
pkg_check_modules(XSLT REQUIRED IMPORTED_TARGET libxslt libxml-2.0)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
# GTK itself, for what wxGTK does not reach: the close buttons of the document
# tabs, the printer list (the default printer) and cairo's PDF surface.
pkg_check_modules(GTKPRINT REQUIRED IMPORTED_TARGET gtk+-3.0 gtk+-unix-print-3.0 cairo-pdf)
# The program's sounds: the desktop's sound service (wxSound of the GTK port
# knows only OSS devices).
pkg_check_modules(CANBERRA REQUIRED IMPORTED_TARGET libcanberra)
find_package(pugixml REQUIRED)
find_package(Eigen3 3.3 REQUIRED NO_MODULE)
find_path(JSMN_INCLUDE_DIR jsmn.h REQUIRED)

if(TALVERO_TESTS)
  find_package(GTest REQUIRED)
endif()
if(TALVERO_BENCH)
  find_package(benchmark REQUIRED)
endif()
