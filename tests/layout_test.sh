#!/usr/bin/env bash
# The build's include check (cmake/check_includes.cmake) passes on the tree as it is and fails,
# naming the include, on each way of breaking the layout.
#   bash tests/layout_test.sh SOURCE_DIR
set -euo pipefail
src=$1
check() { cmake -DSOURCE_DIR="$1" -P "$src/cmake/check_includes.cmake" 2>&1; }

check "$src" >/dev/null || { echo "the tree itself breaks the layout:"; check "$src"; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
# file | line added to it | what the report must say
while IFS='|' read -r file line expected; do
    rm -rf "$scratch/tree"
    mkdir -p "$scratch/tree/platform"
    cp -r "$src"/{engine,core,conversation,app,terminal} "$scratch/tree/"
    cp -r "$src"/platform/{text,widgets} "$scratch/tree/platform/"
    echo "$line" >>"$scratch/tree/$file"
    if report=$(check "$scratch/tree"); then
        echo "not refused: $line in $file"
        failed=1
    elif ! grep -qF "$expected" <<<"$report"; then
        echo "refused without naming it: $line in $file"
        echo "$report"
        failed=1
    fi
done <<'CASES'
core/random.hpp|#include <QtCore/QString>|core/random.hpp: <QtCore/QString>
engine/reply.hpp|#include <QString>|engine/reply.hpp: <QString>
engine/reply.cpp|#include "core/random.hpp"|engine/reply.cpp: "core/random.hpp"
conversation/lines.cpp|#include "platform/text/text.hpp"|conversation/lines.cpp: "platform/text/text.hpp"
platform/text/text.cpp|#include "platform/widgets/form.hpp"|platform/text/text.cpp: "platform/widgets/form.hpp"
platform/widgets/form.cpp|#include "app/Unit1.hpp"|platform/widgets/form.cpp: "app/Unit1.hpp"
terminal/io.cpp|#include "platform/widgets/components.hpp"|terminal/io.cpp: "platform/widgets/components.hpp"
terminal/io.cpp|#include <QCoreApplication>|terminal/io.cpp: <QCoreApplication>
app/flow.cpp|#include "Unit1.hpp"|app/flow.cpp: "Unit1.hpp" names no folder
CASES
exit $failed
