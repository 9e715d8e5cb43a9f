#!/usr/bin/env bash
# Checks the plans that build.rs makes for the platforms Rust builds on,
# through its planning step alone (print-plan.sh): the compiler it chooses and
# how it recognises the family, the flags in that family's syntax, the
# archiver, the library's name and that the link lines name only the core.
# The compilers are stand-ins that answer `--version` as the real ones do; the
# Visual Studio lookup goes through a stand-in locator and a made-up install.
# Usage: plan.sh ROOT WORK RUSTC
set -euo pipefail
root=$1 work=$2 rustc=$3
rm -rf "$work"
mkdir -p "$work"
sys=/usr/bin:/bin
failures=0

# standin DIR NAME [TEXT [STREAM]]: a program that prints TEXT to STREAM
# (1 or 2) when asked anything, and exits 0 (or 2 for cl.exe, which takes no
# --version).
standin() {
  local dir=$work/$1 name=$2 text=${3:-} stream=${4:-1} status=0
  [ "$name" = cl.exe ] && status=2
  mkdir -p "$dir"
  printf '#!/bin/sh\nprintf "%%s\\n" "%s" >&%s\nexit %s\n' "$text" "$stream" "$status" > "$dir/$name"
  chmod +x "$dir/$name"
}
banner="Microsoft (R) C/C++ Optimizing Compiler Version 19.38.33130 for x64"
standin bin cl.exe "$banner" 2
standin bin lib.exe
standin bin clang-cl-17 "clang version 17.0.6 Target: x86_64-pc-windows-msvc"
standin bin llvm-lib-17
standin bin x86_64-w64-mingw32-g++ "x86_64-w64-mingw32-g++ (GCC) 12-posix"
standin bin x86_64-w64-mingw32-ar
standin bin x86_64-w64-mingw32-gcc-ar
standin bin clang++ "clang version 14.0.6"
standin bin ar
standin bin wrap
standin mingw g++ "g++ (Rev2, Built by MSYS2 project) 13.2.0 Free Software Foundation"
standin mingw ar
standin apple c++ "Apple clang version 15.0.0 (clang-1500.1.0.2.5)"
standin apple ar
standin gnu c++ "c++ (GCC) 12.2.0 Copyright (C) 2022 Free Software Foundation, Inc."
standin gnu CC "CC (GCC) 12.2.0 Copyright (C) 2022 Free Software Foundation, Inc."
standin gnu ar
standin gcc12 g++-12 "g++-12 (Debian 12.2.0-14) 12.2.0 Copyright (C) 2022 Free Software Foundation, Inc."
standin gcc12 gcc-ar-12
standin gcc12 gcc-ar
standin gcc12 ar
standin bsd g++13 "g++13 (FreeBSD Ports Collection) 13.2.0 Copyright (C) 2023 Free Software Foundation, Inc."
standin bsd gcc-ar13
standin bsd ar
standin brew g++-13 "g++-13 (Homebrew GCC 13.2.0) 13.2.0 Copyright (C) 2023 Free Software Foundation, Inc."
standin brew gcc-ar-13
standin brew ar
standin noar c++ "Apple clang version 15.0.0 (clang-1500.1.0.2.5)"
standin ms cxx "$banner" 2
standin ms lib.exe
touch "$work/bin/noexec"
mkdir -p "$work/empty"

# A Visual Studio install with three tool sets (the newest by number is not
# the last by spelling) and two Windows SDKs, the newer without `shared`.
vs=$work/vs
pf=$work/pf
for v in 14.9.1 14.29.30133 14.38.33130; do
  standin "vs/VC/Tools/MSVC/$v/bin/Hostx64/x64" cl.exe "$banner" 2
  standin "vs/VC/Tools/MSVC/$v/bin/Hostx64/x64" lib.exe
  mkdir -p "$vs/VC/Tools/MSVC/$v/include"
done
tools=$vs/VC/Tools/MSVC/14.38.33130
kits=$pf/Windows\ Kits/10/Include
mkdir -p "$kits/10.0.19041.0/"{ucrt,shared,um} "$kits/10.0.22621.0/"{ucrt,um} "$kits/wdf"
# The locator answers only the question build.rs must ask, with Windows'
# line end.
mkdir -p "$work/vsbin"
cat > "$work/vsbin/vswhere.exe" <<EOF
#!/bin/sh
[ "\$*" = "-latest -products * -requires Microsoft.VisualStudio.Component.VC.Tools.x86.x64 -property installationPath" ] || exit 1
printf '%s\r\n' "$vs"
EOF
chmod +x "$work/vsbin/vswhere.exe"
mkdir -p "$pf/Microsoft Visual Studio/Installer"
cp "$work/vsbin/vswhere.exe" "$pf/Microsoft Visual Studio/Installer/"

out=$work/plan.out err=$work/plan.err
# plan WHAT TARGET PATH [NAME=VALUE...]: the plan for TARGET, with PATH
plan() {
  what=$1
  local target=$2 path=$3
  shift 3
  rc=0
  "$root/tests/build/print-plan.sh" "$rustc" "$work/plan" "$target" PATH="$path" "$@" \
    > "$out" 2> "$err" || rc=$?
  if [ $rc -ne 0 ]; then
    fail "exited with $rc"
    cat "$err"
  fi
}
fail() {
  echo "FAILED: $what: $*"
  failures=$((failures + 1))
}
# has LINE...: the plan has each line exactly.
has() {
  for line in "$@"; do
    grep -qxF -- "$line" "$out" || { fail "no line: $line"; sed 's/^/  | /' "$out"; }
  done
}
# single: the plan has one archiver and no other to fall back on.
single() {
  grep -q '^archiver-else:' "$out" && fail "a fallback archiver: $(grep '^archiver-else:' "$out")"
  return 0
}
# links: the core is the only library linked.
links() {
  [ "$(grep '^link:' "$out")" = "link: cargo:rustc-link-search=native=$work/plan/out
link: cargo:rustc-link-lib=static=morvel_core" ] || fail "links: $(grep '^link:' "$out" | tr '\n' ' ')"
}

msvc_flags="flags: /nologo /std:c++20 /EHs-c- /GR- /D_HAS_EXCEPTIONS=0 /DNDEBUG /utf-8 /MD /c /I$root/src"
gnu_flags="-fvisibility=hidden -fno-exceptions -fno-rtti -DNDEBUG -pipe -c"
msvc_lib=$work/plan/out/morvel_core.lib
gnu_lib=$work/plan/out/libmorvel_core.a
msvc_plan=("family: msvc" "$msvc_flags" "level-hot: /O2" "level-warm: /O1" "level-light: /O1" "most-units: 11" "output: /Fo{object}"
  "object-extension: obj" "archive: /NOLOGO /OUT:$msvc_lib {objects}" "library: $msvc_lib")
gnu_plan=("level-hot: -O1" "level-warm: -Og" "level-light: -Og" "most-units: 15" "output: -o {object}" "object-extension: o"
  "archive: crs $gnu_lib {objects}" "library: $gnu_lib" "last: -fno-lto")
clang_plan=("${gnu_plan[0]}" "level-warm: -O1" "level-light: -O0" "most-units: 11" "${gnu_plan[@]:4}")

plan "MSVC, developer prompt" x86_64-pc-windows-msvc "$work/bin:$sys" INCLUDE=/sdk
has "compiler: $work/bin/cl.exe" "archiver: $work/bin/lib.exe" "${msvc_plan[@]}" "last: /GL-"
single
links
grep -q '^env:' "$out" && fail "sets the environment of a developer prompt again"

plan "MSVC, static C runtime" x86_64-pc-windows-msvc "$work/bin:$sys" INCLUDE=/sdk \
  CARGO_CFG_TARGET_FEATURE=fxsr,crt-static,sse
has "${msvc_plan[1]/ \/MD / /MT }"

# Outside a developer prompt (cl.exe not on PATH, or INCLUDE not set), the
# locator: on PATH, or where its installer puts it.
for where in "vswhere.exe on PATH" "vswhere.exe where installed" "cl.exe on PATH, INCLUDE not set"; do
  case $where in
    *"on PATH") path=$work/vsbin:$sys ;;
    *installed) path=$sys ;;
    *set) path=$work/bin:$sys ;;
  esac
  plan "MSVC, $where" x86_64-pc-windows-msvc "$path" "ProgramFiles(x86)=$pf"
  has "compiler: $tools/bin/Hostx64/x64/cl.exe" "archiver: $tools/bin/Hostx64/x64/lib.exe" \
    "env: INCLUDE=$tools/include:$kits/10.0.22621.0/ucrt:$kits/10.0.22621.0/um" "${msvc_plan[@]}"
  single
  links
done

plan "clang-cl" x86_64-pc-windows-msvc "$work/bin:$sys" CXX=clang-cl-17
has "compiler: $work/bin/clang-cl-17" "family: clang-cl" "archiver: $work/bin/llvm-lib-17" \
  "${msvc_plan[@]:1}" "last: -fno-lto"
single
links

plan "MinGW" x86_64-pc-windows-gnu "$work/mingw:$sys"
has "compiler: $work/mingw/g++" "family: gnu" "archiver: $work/mingw/ar" \
  "flags: -std=c++20 $gnu_flags -I$root/src" "${gnu_plan[@]}"
links

plan "MinGW cross compiler" x86_64-pc-windows-gnu "$work/bin:$sys" \
  CXX_x86_64_pc_windows_gnu=x86_64-w64-mingw32-g++
has "compiler: $work/bin/x86_64-w64-mingw32-g++" "archiver: $work/bin/x86_64-w64-mingw32-gcc-ar" \
  "archiver-else: $work/bin/x86_64-w64-mingw32-ar"

plan "Apple clang" aarch64-apple-darwin "$work/apple:$sys"
has "compiler: $work/apple/c++" "family: clang" "archiver: $work/apple/ar" \
  "flags: -std=c++20 -fPIC $gnu_flags -mmacosx-version-min=11.0 -I$root/src" "${clang_plan[@]}"
single
links

plan "Apple clang, deployment target" x86_64-apple-darwin "$work/apple:$sys" MACOSX_DEPLOYMENT_TARGET=13.1
has "flags: -std=c++20 -fPIC $gnu_flags -mmacosx-version-min=13.1 -I$root/src"

plan "musl" x86_64-unknown-linux-musl "$work/gnu:$sys"
has "compiler: $work/gnu/c++" "family: gnu" "archiver: $work/gnu/ar" \
  "flags: -std=c++20 -fPIC $gnu_flags -I$root/src" "${gnu_plan[@]}"
links

# g++ archives through GCC's own gcc-ar, of its version, where it has one,
# and through plain ar if that fails: next to it before anything on PATH;
# not on Apple's platforms.
plan "g++ with gcc-ar" x86_64-unknown-linux-gnu "$work/gcc12:$sys" CXX=g++-12
has "compiler: $work/gcc12/g++-12" "family: gnu" "archiver: $work/gcc12/gcc-ar-12" \
  "archiver-else: $work/gcc12/ar"
plan "Homebrew's g++" aarch64-apple-darwin "$work/brew:$sys" CXX=g++-13
has "compiler: $work/brew/g++-13" "family: gnu" "archiver: $work/brew/ar"
single
plan "FreeBSD's g++13" x86_64-unknown-freebsd "$work/bsd:$sys" CXX=g++13
has "archiver: $work/bsd/gcc-ar13" "archiver-else: $work/bsd/ar"

# The variables, in the order the C/C++ build helpers of the ecosystem read
# them; each case leaves out the one that won the case before.
t=x86_64-unknown-linux-gnu
forms=("CXX_$t=$work/bin/clang++" "CXX_${t//-/_}=$work/gnu/CC" "HOST_CXX=$work/bin/x86_64-w64-mingw32-g++"
  "CXX=$work/bin/clang-cl-17")
expect=("clang++ clang" "CC gnu" "x86_64-w64-mingw32-g++ gnu" "clang-cl-17 clang-cl")
for i in 0 1 2 3; do
  set -- "${expect[$i]}"
  plan "${forms[$i]%%=*} first" "$t" "$work/bin:$sys" "${forms[@]:$i}"
  has "compiler: ${forms[$i]#*=}" "family: ${1#* }"
done
# A variable set to nothing is as if not set: the default compiler and its
# archiver.
plan "CXX and AR set to nothing" "$t" "$work/gnu:$sys" CXX= "AR_$t= "
has "compiler: $work/gnu/c++" "family: gnu" "archiver: $work/gnu/ar"
plan "TARGET_CXX when not building for the host" "$t" "$work/bin:$sys" HOST=aarch64-unknown-linux-gnu \
  "HOST_CXX=$work/gnu/CC" "TARGET_CXX=$work/bin/clang++" "CXX=$work/gnu/c++"
has "compiler: $work/bin/clang++"
plan "AR and CXXFLAGS forms" "$t" "$work/gnu:$sys" "AR_$t=$work/bin/llvm-lib-17" AR=/bin/false \
  "CXXFLAGS_${t//-/_}=-stdlib=libc++  -g" CXXFLAGS=-O3
has "archiver: $work/bin/llvm-lib-17" "user-flags: -stdlib=libc++ -g"
has "watch: CXX_$t CXX_${t//-/_} HOST_CXX CXX AR_$t AR_${t//-/_} HOST_AR AR CXXFLAGS_$t CXXFLAGS_${t//-/_} HOST_CXXFLAGS CXXFLAGS"

# A name that says nothing: what the compiler answers to --version; a
# wrapper's compiler named after it.
plan "MSVC behind a name that says nothing" x86_64-pc-windows-msvc "$work/ms:$sys" CXX=cxx
has "compiler: $work/ms/cxx" "${msvc_plan[@]}"
plan "a wrapper" "$t" "$work/bin:$sys" "CXX=wrap clang++ -m64"
has "compiler: $work/bin/wrap clang++ -m64" "family: clang" "archiver: $work/bin/ar"
single

# No compiler: one message, with what to install on that platform.
missing() {  # WHAT TARGET PATH TEXT [NAME=VALUE...]
  what=$1
  local target=$2 path=$3 text=$4
  shift 4
  rc=0
  "$root/tests/build/print-plan.sh" "$rustc" "$work/plan" "$target" PATH="$path" "$@" \
    > "$out" 2> "$err" || rc=$?
  [ $rc -eq 1 ] || fail "exited with $rc, not 1"
  [ -s "$out" ] && fail "printed a plan: $(cat "$out")"
  grep -qF -- "$text" "$err" || { fail "no: $text"; cat "$err"; }
  grep -q 'panicked\|backtrace' "$err" && fail "a panic: $(cat "$err")"
  [ "$(wc -l < "$err")" -eq 2 ] || fail "not one message of two lines: $(cat "$err")"
}
missing "no c++ on Linux" "$t" "$work/empty" '`c++` is not on PATH.'
grep -qF 'On Debian or Ubuntu: `sudo apt install g++` (or `clang`)' "$err" || fail "no Debian advice"
missing "no c++ on macOS" aarch64-apple-darwin "$work/empty" 'xcode-select --install'
missing "no Visual Studio" x86_64-pc-windows-msvc "$work/empty" 'Visual Studio Build Tools' \
  "ProgramFiles(x86)=$work/empty"
missing "no g++ on Windows" x86_64-pc-windows-gnu "$work/empty" "MinGW-w64's g++"
missing "no archiver" aarch64-apple-darwin "$work/noar" 'its archiver `ar` is not found'
missing "CXX names nothing" "$t" "$work/empty" 'CXX names `nope`, which is not found' CXX=nope
missing "the compiler does not start" "$t" "$work/empty" "\`$work/bin/noexec\` does not start" \
  "CXX=$work/bin/noexec"

if [ $failures -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "ok"
