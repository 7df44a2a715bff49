#!/usr/bin/env bash
# Lists the file-local names that two or more source files of one target define: the unity build compiles a
# target's files in batches, one translation unit each, so such names meet there. Two definitions of one name stop
# the compile; worse, two functions of one name and different parameters compile into overloads, and a call may
# then pick the other file's. Looks at what one file leaks into the next in a batch: names in anonymous
# namespaces, file-level static and const names, using-declarations and directives, type aliases, #defines.
# Prints "name  file file..." per clash and exits 1 if there is any, 0 if there is none.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

# The targets with more than one source file, as the CMakeLists name their files; one line each: name, files.
targets() {
  local app=() net=() f
  while IFS= read -r f; do
    case $f in
      app/core/net/*) net+=("$f") ;;
      app/core/Crypto.cpp | app/core/CryptoText.cpp | app/core/KeyFiles.cpp | app/core/Json.cpp) ;;
      *) app+=("$f") ;;
    esac
  done < <(find app -name '*.cpp' | sort)
  echo "app ${app[*]}"
  echo "appnet ${net[*]} app/core/Crypto.cpp"
  echo "appcrypto app/core/Crypto.cpp app/core/CryptoText.cpp app/core/KeyFiles.cpp"
  echo "standin $(find backend -name '*.cpp' ! -name Library.cpp ! -name main.cpp ! -name FormParser.cpp | sort | tr '\n' ' ')"
  echo "runnercore $(ls runner/*.cpp | grep -v '/main.cpp$' | tr '\n' ' ')"
  local folder
  for folder in $(sed -n 's/^tv_add_test_folder(\([a-z_]*\))$/\1/p' tests/CMakeLists.txt); do
    echo "tests_$folder $(ls tests/"$folder"/test_*.cpp | tr '\n' ' ')"
  done
  # The sanitizer build's program: backend tests and the tests' main in one target.
  echo "tests_backend_san $(ls tests/backend/test_*.cpp | tr '\n' ' ') tests/support/TestMain.cpp"
}

targets | python3 -c '
import os, re, sys
from collections import defaultdict

def strip(text):
    """Comments, string and character literals blanked out; line breaks kept."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i)); i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j])); i = j
        elif c == "R" and text.startswith("R\"", i) and (i == 0 or not (text[i-1].isalnum() or text[i-1] == "_")):
            m = re.match(r"R\"([^(\s]*)\(", text[i:])
            if not m:
                out.append(c); i += 1; continue
            end = text.find(")" + m.group(1) + "\"", i)
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append("\"\"" + re.sub(r"[^\n]", " ", text[i+2:j])); i = j
        elif c in "\"\x27":
            if c == "\x27" and i > 0 and text[i-1].isalnum():  # digit separator
                out.append(" "); i += 1; continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + " " * (j - i - 1) + c); i = j + 1
        else:
            out.append(c); i += 1
    return "".join(out)

def preprocessor(text):
    """File-level macros a file leaves defined, and the text without preprocessor lines."""
    lines = text.split("\n")
    defines, undefs, keep = [], set(), []
    k = 0
    while k < len(lines):
        line = lines[k]
        if line.lstrip().startswith("#"):
            block = [line]
            while block[-1].endswith("\\") and k + 1 < len(lines):
                k += 1; block.append(lines[k])
            m = re.match(r"\s*#\s*define\s+(\w+)", line)
            if m: defines.append(m.group(1))
            m = re.match(r"\s*#\s*undef\s+(\w+)", line)
            if m: undefs.add(m.group(1))
            keep.extend([""] * len(block))
        else:
            keep.append(line)
        k += 1
    return [d for d in defines if d not in undefs], "\n".join(keep)

def skip_template(s):
    s = s.lstrip()
    while s.startswith("template"):
        i = s.find("<")
        if i < 0: break
        depth, j = 0, i
        while j < len(s):
            if s[j] == "<": depth += 1
            elif s[j] == ">":
                depth -= 1
                if depth == 0: break
            j += 1
        s = s[j+1:].lstrip()
    return s

def top_level(s, chars):
    """Index of the first of chars outside (), <> and []; -1 if none."""
    depth = 0
    for i, c in enumerate(s):
        if c in "(<[": 
            if depth == 0 and c in chars: return i
            depth += 1
        elif c in ")>]": depth = max(0, depth - 1)
        elif depth == 0 and c in chars: return i
    return -1

IDENT = re.compile(r"[A-Za-z_]\w*")
KEYWORDS = {"const", "constexpr", "static", "inline", "extern", "volatile", "unsigned", "signed", "long", "short",
            "int", "char", "bool", "double", "float", "void", "auto", "thread_local", "mutable", "noexcept",
            "override", "final", "consteval", "constinit"}

def declared(stmt, in_anon):
    """(kind, name, identity) entries for one declaration at namespace scope."""
    s = " ".join(stmt.split())
    s = re.sub(r"\[\[[^\]]*\]\]\s*", "", s)
    if not s: return []
    m = re.match(r"using\s+namespace\s+([\w:]+)$", s)
    if m:
        ns = m.group(1)
        return [] if ns.endswith("literals") else [("using namespace", "namespace " + ns, "")]
    m = re.match(r"using\s+(\w+)\s*=", s)
    if m: return [("alias", m.group(1), None)]
    m = re.match(r"using\s+(?:typename\s+)?([\w:]*::)?(\w+)$", s)
    if m: return [("using", m.group(2), (m.group(1) or "") + m.group(2))]
    s = skip_template(s)
    if s.startswith("namespace"): return []
    m = re.match(r"(?:typedef\s+.*?(\w+)\s*$)", s)
    if m: return [("alias", m.group(1), None)]
    if not in_anon and not re.match(r"(static|const|constexpr)\b", s): return []
    m = re.match(r"(?:struct|class|union|enum(?:\s+class|\s+struct)?)\s+(\w+)", s)
    if m:
        if not in_anon: return []
        return [("type", m.group(1), None)]
    if re.match(r"(struct|class|union|enum)\b", s): return []
    if re.search(r"\bextern\b|\binline\b", s) and not in_anon: return []
    eq = top_level(s, "={;")
    par = top_level(s, "(")
    if "operator" in s.split("(")[0]:
        m = re.search(r"operator\s*([^\s(]+|\(\))", s)
        return [("function", "operator" + m.group(1), None)] if in_anon else []
    is_function = par >= 0 and (eq < 0 or par < eq)
    head = s[:par] if is_function else (s[:eq] if eq >= 0 else s)
    head = re.sub(r"\[[^\]]*\]\s*$", "", head.strip())
    names = [w for w in IDENT.findall(head) if w not in KEYWORDS]
    if not names: return []
    name = names[-1]
    if re.search(r"::\s*" + name + r"\s*$", head): return []   # a member defined out of its class
    if is_function and not in_anon and not s.startswith("static"): return []
    kind = "function" if is_function else "variable"
    return [(kind, name, None)]

MACRO_CALL = re.compile(r"\s*([A-Z][A-Z0-9_]*)\s*\(")

def drop_macro_calls(s, found):
    """Leading macro invocations without a semicolon (Q_DECLARE_METATYPE(T)) split from what follows them."""
    while True:
        m = MACRO_CALL.match(s)
        if not m: return s
        depth, j = 0, m.end() - 1
        while j < len(s):
            if s[j] == "(": depth += 1
            elif s[j] == ")":
                depth -= 1
                if depth == 0: break
            j += 1
        if m.group(1) == "Q_DECLARE_METATYPE":
            # A specialisation: a second one of the same type in a batch is a redefinition.
            found.append(("specialisation", "Q_DECLARE_METATYPE(" + " ".join(s[m.end():j].split()) + ")", None))
        s = s[j+1:]

def scan(path):
    """The file-local names of a file, and the names each named namespace of it declares."""
    text = open(path, encoding="utf-8", errors="replace").read()
    defines, text = preprocessor(strip(text))
    found = [("macro", d, None) for d in defines]
    members = defaultdict(set)
    stack = []          # scopes: ("anon",), ("ns", name), ("other",)
    stmt = []
    i, n = 0, len(text)
    enum_body = None
    def note(before):
        nonlocal found
        before = drop_macro_calls(before, found)
        in_anon = any(k[0] == "anon" for k in stack)
        found += declared(before, in_anon)
        if not stack or stack[-1][0] == "ns":
            for _, name, _ in declared(before, True):
                members[stack[-1][1] if stack else "::"].add(name)
    while i < n:
        c = text[i]
        at_ns = all(k[0] in ("anon", "ns") for k in stack)
        if c == "{":
            before = " ".join("".join(stmt).split())
            kind = ("other",)
            if at_ns:
                before = drop_macro_calls(before, found).strip()
                m = re.fullmatch(r"(?:inline\s+)?namespace(?:\s+([\w:]+))?", before)
                if m and m.group(1): kind = ("ns", m.group(1).split("::")[-1])
                elif m: kind = ("anon",)
                elif re.fullmatch(r"extern\s+\"\"", before): kind = ("ns", "")
                else:
                    note(before)
                    m = re.fullmatch(r"(?:typedef\s+)?enum(?:\s+(\w+))?(?:\s*:\s*[\w:\s]+)?", before)
                    if m and any(k[0] == "anon" for k in stack): enum_body = len(stack)
            stack.append(kind)
            if kind[0] == "other" and enum_body == len(stack) - 1:
                j = text.find("}", i)
                for e in text[i+1:j].split(","):
                    e = e.split("=")[0].strip()
                    if IDENT.fullmatch(e): found.append(("enumerator", e, None))
                enum_body = None
            stmt = []
        elif c == "}":
            if stack: stack.pop()
            stmt = []
        elif c == ";":
            if at_ns: note("".join(stmt))
            stmt = []
        elif at_ns:
            stmt.append(c)
        i += 1
    return found, members

# What the project headers declare in each named namespace: a using-directive brings those names into every later
# file of its batch.
namespace_members = defaultdict(set)
for root in ("app", "backend", "tests", "runner"):
    for dirpath, _, names in os.walk(root):
        for h in names:
            if h.endswith(".h"):
                for ns, found in scan(os.path.join(dirpath, h))[1].items():
                    namespace_members[ns] |= found

clashes = []
for line in sys.stdin:
    target, *files = line.split()
    by_name = defaultdict(list)
    for f in dict.fromkeys(files):
        for kind, name, identity in scan(f)[0]:
            by_name[name].append((f, kind, identity))
    for name, where in sorted(by_name.items()):
        files_here = sorted({f for f, _, _ in where})
        # A using-directive reaches the later files of its batch: a clash if their own names meet those of the namespace.
        if name.startswith("namespace "):
            ns = name.split()[1].split("::")[-1]
            for other in sorted(set(by_name) & namespace_members.get(ns, set())):
                users = sorted({f for f, k, _ in by_name[other] if not k.startswith("using")})
                if users:
                    clashes.append((target, f"{other} (in {ns}, used by " + " ".join(files_here) + ")", users))
            continue
        # A header of the project declares it at global scope: another file of the batch may include that header.
        if name in namespace_members.get("::", ()) and any(not k.startswith("using") for _, k, _ in where):
            clashes.append((target, name + " (global in a header)", files_here)); continue
        if len(files_here) < 2: continue
        # The same using-declaration in several files names one thing: no clash.
        if all(k == "using" for _, k, _ in where) and len({i for _, _, i in where}) == 1: continue
        clashes.append((target, name, files_here))
for target, name, files in clashes:
    print(f"{target}: {name}  " + " ".join(files))
sys.exit(1 if clashes else 0)
'
