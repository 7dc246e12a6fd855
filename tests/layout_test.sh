#!/usr/bin/env bash
# The layout is kept by the build: on a copy of the tree, each way of breaking it is refused,
# naming what broke it. Three kinds of refusal:
#   - the include scanner (cmake/check_includes.cmake): Qt outside platform/, an include that
#     names no folder;
#   - the compiler: a folder's headers are found only by targets that link its target, so an
#     include that crosses the layout finds no file;
#   - the configuration: the link checks of cmake/layout.cmake.
#   bash tests/layout_test.sh SOURCE_DIR
set -euo pipefail
src=$1
scan() { cmake -DSOURCE_DIR="$1" -P "$src/cmake/check_includes.cmake" 2>&1; }

scan "$src" >/dev/null || { echo "the tree itself breaks the layout:"; scan "$src"; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
tree=$scratch/tree
mkdir "$tree"
tar -C "$src" --exclude=./build --exclude=./.git --exclude=./web/node_modules -cf - . |
    tar -C "$tree" -xf -
failed=0

# Refused, naming it: $1 what was done, $2 the report, $3 what the report must say.
refused() {
    if ! grep -qF -- "$3" <<<"$2"; then
        echo "refused without naming it: $1"
        echo "$2" | tail -n 20
        failed=1
    fi
}

# file | line added to it | what the report must say
while IFS='|' read -r file line expected; do
    cp "$tree/$file" "$scratch/kept"
    echo "$line" >>"$tree/$file"
    if report=$(scan "$tree"); then
        echo "not refused by the scanner: $line in $file"
        failed=1
    else
        refused "$line in $file" "$report" "$expected"
    fi
    cp "$scratch/kept" "$tree/$file"
done <<'CASES'
core/random.hpp|#include <QtCore/QString>|core/random.hpp: <QtCore/QString>
engine/reply.hpp|#include <QString>|engine/reply.hpp: <QString>
terminal/io.cpp|#include <QCoreApplication>|terminal/io.cpp: <QCoreApplication>
app/flow.cpp|#include "Unit1.hpp"|app/flow.cpp: "Unit1.hpp" names no folder
terminal/io.cpp|#include "terminal/../platform/widgets/form.hpp"|names no folder
CASES

if ! command -v ninja >/dev/null; then
    echo "SKIPPED the build's refusals: needs ninja (Debian package ninja-build)"
    exit $((failed ? 1 : 77))
fi
build=$scratch/build
if ! cmake -S "$tree" -B "$build" -G Ninja -DBUILD_TESTING=OFF -DDIVANEL_BENCHMARKS=OFF \
    >"$scratch/configure.log" 2>&1; then
    echo "the copy of the tree does not configure:"
    tail -n 20 "$scratch/configure.log"
    exit 1
fi

# file | line added to it | the object that includes it | what the compiler must say
while IFS='|' read -r file line object expected; do
    cp "$tree/$file" "$scratch/kept"
    echo "$line" >>"$tree/$file"
    if report=$(cmake --build "$build" --target "$object" 2>&1); then
        echo "not refused by the build: $line in $file"
        failed=1
    else
        refused "$line in $file" "$report" "$expected"
    fi
    cp "$scratch/kept" "$tree/$file"
done <<'CASES'
core/random.cpp|#include "engine/reply.hpp"|core/CMakeFiles/divanel_core.dir/random.cpp.o|engine/reply.hpp: No such file
engine/reply.hpp|#include "conversation/lines.hpp"|engine/CMakeFiles/divanel_engine.dir/reply.cpp.o|conversation/lines.hpp: No such file
conversation/lines.cpp|#include "platform/text/text.hpp"|conversation/CMakeFiles/divanel_conversation.dir/lines.cpp.o|platform/text/text.hpp: No such file
platform/text/text.cpp|#include "platform/widgets/form.hpp"|platform/CMakeFiles/divanel_platform_text.dir/text/text.cpp.o|platform/widgets/form.hpp: No such file
platform/widgets/form.cpp|#include "app/Unit1.hpp"|platform/CMakeFiles/divanel_platform_widgets.dir/widgets/form.cpp.o|app/Unit1.hpp: No such file
terminal/io.cpp|#include "platform/widgets/components.hpp"|terminal/CMakeFiles/divanel_terminal.dir/io.cpp.o|platform/widgets/components.hpp: No such file
CASES

# A link that crosses the layout: divanel-cli linking the window's components.
cp "$tree/terminal/CMakeLists.txt" "$scratch/kept"
sed -i 's/PRIVATE divanel_terminal divanel_warnings/PRIVATE divanel_terminal divanel_form divanel_warnings/' \
    "$tree/terminal/CMakeLists.txt"
if grep -q divanel_form "$tree/terminal/CMakeLists.txt" &&
    report=$(cmake -S "$tree" -B "$build" 2>&1); then
    echo "not refused by the configuration: divanel-cli linking divanel_form"
    failed=1
else
    refused "divanel-cli linking divanel_form" "${report:-the edit did not apply}" \
        "divanel-cli links divanel_"
fi
cp "$scratch/kept" "$tree/terminal/CMakeLists.txt"
exit $failed
