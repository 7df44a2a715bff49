#!/usr/bin/env bash
# Counts the structural debts the code reviews track, from the repository's root: each line a figure and the
# command behind it, so anyone can repeat it.
set -euo pipefail
cd "$(dirname "$0")/.."

count() { printf '%-58s %s\n' "$1" "$2"; }

# The paging protocol written out by hand: a page that checks a ticket itself instead of letting the kit do it.
count "hand-written paging protocols (isCurrent outside app/ui)" \
  "$(grep -rl 'isCurrent(' app --include='*.cpp' | grep -v '^app/ui/' | wc -l)"
count "friend structs in app/" "$(grep -rn 'friend struct' app | wc -l)"
count "notReady branches (hook checks) in app/" "$(grep -rn 'HookReady(\|notReady)' app --include='*.cpp' | wc -l)"
count "per-widget setStyleSheet in app/ (the application sheet excluded)" \
  "$(grep -rn 'setStyleSheet(' app --include='*.cpp' --include='*.h' | grep -v 'qApp->setStyleSheet' | wc -l)"

# Folder-level include edges between the subsystem folders, and the folders that sit on a cycle of them.
folders="core ui shell account servers sites building articles libraries products"
edges=$(for d in $folders; do
  grep -rhoE '#include "[a-z]+/' "app/$d" 2>/dev/null | sed -E 's/#include "([a-z]+)\//\1/' | sort -u |
    while read -r t; do
      [ "$t" != "$d" ] && [[ " $folders " == *" $t "* ]] && echo "$d $t"
    done
done)
reach() { # folders reachable from $1
  local seen=" " todo="$1" x y
  while [ -n "$todo" ]; do
    x=${todo%% *}; [ "$todo" = "$x" ] && todo="" || todo=${todo#* }
    for y in $(awk -v s="$x" '$1==s {print $2}' <<<"$edges"); do
      [[ "$seen" == *" $y "* ]] || { seen="$seen$y "; todo="$todo${todo:+ }$y"; }
    done
  done
  echo "$seen"
}
cyclic=""
for d in $folders; do [[ "$(reach "$d")" == *" $d "* ]] && cyclic="$cyclic $d"; done
count "folder pairs with includes" "$(grep -c . <<<"$edges")"
count "folders on an include cycle" "${cyclic:- none}"

# Helpers defined under the same name in both card-list tests (test slots apart): each a near-copy to move to
# tests/support/CardListChecks.h unless it is the page's own (its records, its route, its refresh).
helpers() {
  grep -E '^(    )?[A-Za-z_][A-Za-z0-9_:<>*&, ]* [*&]?[A-Za-z0-9_:]+\([^;]*([^;]|; \})$' "$1" |
    grep -vE '^\s*(if|for|while|switch|return|else)\b' | sed -E 's/^[^(]* [*&]?([A-Za-z0-9_:]+)\(.*/\1/' |
    grep -v '::' | grep -vxE 'initTestCase|init|cleanup|cleanupTestCase' | sort -u
}
count "duplicate helper pairs between tests/sites/test_site_list.cpp and tests/articles/test_article_list.cpp" \
  "$(comm -12 <(helpers tests/sites/test_site_list.cpp) <(helpers tests/articles/test_article_list.cpp) | wc -l)"
