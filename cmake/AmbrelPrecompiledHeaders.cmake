# Precompiled headers: most of the compile time of a file is spent parsing the standard library's and
# Qt's headers, which hundreds of files include alike. A few small donor libraries each precompile one
# set of those headers once, and every library, tool and test binary reuses the set that fits what it
# links (target_precompile_headers REUSE_FROM), so the build parses them a handful of times in all.
#
# The sets nest: core (the standard library and Qt Core) < gui (+ Qt Gui) < widgets (+ Qt Widgets), and
# tests (gui + GoogleTest) < widget_tests (widgets + GoogleTest + Qt Test). A library below the UI kit
# never gets a set with Qt Widgets in it, keeping the layering honest. Only outside headers go in: a
# header of ours here would rebuild every file on each edit of it.
#
# Reusing a precompiled header needs the same compiler flags as the donor's, so the donors get them from
# ambrel_apply_flags like everything else. AMBREL_PRECOMPILE_HEADERS=OFF builds without them (to check
# that each file includes what it uses).

option(AMBREL_PRECOMPILE_HEADERS "Precompile the common standard library, Qt and GoogleTest headers" ON)

set(AMBREL_PCH_CORE
    <algorithm> <functional> <memory> <mutex> <optional> <vector>
    <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QJsonArray>
    <QJsonDocument> <QJsonObject> <QList> <QLocale> <QMap> <QObject> <QPointer> <QRegularExpression> <QSet>
    <QString> <QStringList> <QThread> <QTimer> <QUrl> <QUuid> <QVariant> <QVariantMap>)
set(AMBREL_PCH_GUI ${AMBREL_PCH_CORE}
    <QColor> <QImage> <QPainter> <QPainterPath>)
set(AMBREL_PCH_WIDGETS ${AMBREL_PCH_GUI}
    <QAbstractItemView> <QAction> <QApplication> <QComboBox> <QDialog> <QHBoxLayout> <QHeaderView> <QLabel>
    <QLineEdit> <QMainWindow> <QMenu> <QMimeData> <QPlainTextEdit> <QPushButton> <QTableView> <QTextEdit>
    <QToolButton> <QVBoxLayout> <QWidget>)
set(AMBREL_PCH_TESTS ${AMBREL_PCH_GUI}
    <gtest/gtest.h> <QTemporaryDir>)
set(AMBREL_PCH_WIDGET_TESTS ${AMBREL_PCH_WIDGETS}
    <gtest/gtest.h> <QTemporaryDir> <QTest> <QSignalSpy>)

# ambrel_add_precompiled_headers(<set> [TEST] HEADERS <header>... LINK <target>...)
# The donor library ambrel_pch_<set>: one empty file, the headers precompiled, what they need linked.
# TEST gives it the flags of test code (ambrel_apply_flags), for the sets that test binaries reuse.
function(ambrel_add_precompiled_headers set)
    cmake_parse_arguments(ARG "TEST" "" "HEADERS;LINK" ${ARGN})
    if(NOT AMBREL_PRECOMPILE_HEADERS)
        return()
    endif()
    set(name ambrel_pch_${set})
    set(source "${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp")
    file(WRITE "${source}" "// Holds the precompiled headers that other targets reuse.\n")
    add_library(${name} STATIC "${source}")
    set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTOUIC OFF)
    if(ARG_TEST)
        ambrel_apply_flags(${name} TEST)
    else()
        ambrel_apply_flags(${name})
    endif()
    target_link_libraries(${name} PRIVATE ${ARG_LINK})
    target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
endfunction()

# ambrel_use_precompiled_headers(<target> <set> [OWN])
# OWN precompiles the set for the target alone, for a target whose outside libraries add flags of their
# own (-pthread, -D_REENTRANT), with which GCC refuses the donor's header.
function(ambrel_use_precompiled_headers target set)
    if(NOT AMBREL_PRECOMPILE_HEADERS)
        return()
    endif()
    if("OWN" IN_LIST ARGN)
        string(TOUPPER "${set}" set)
        target_precompile_headers(${target} PRIVATE ${AMBREL_PCH_${set}})
    else()
        target_precompile_headers(${target} REUSE_FROM ambrel_pch_${set})
    endif()
endfunction()
