#!/usr/bin/env python3
"""Shrinks a fuzz corpus to a few inputs that still reach every edge.

    fuzz/shrink.py BUILD/fuzz_<target> fuzz/corpus/<target> [MORE_DIRS...]

Runs libFuzzer's merge over the repository corpus and any further
directories (say, what a long run found) to learn which coverage edges each
input reaches, then keeps a small set that covers them all: regression cases
(files named crash-*) always, then greedily the input that adds the most
edges per byte. The repository corpus is rewritten in place.
"""

import hashlib
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    fuzzer, corpus, more = sys.argv[1], pathlib.Path(sys.argv[2]), sys.argv[3:]
    with tempfile.TemporaryDirectory() as tmp:
        control = os.path.join(tmp, "control")
        out = os.path.join(tmp, "out")
        os.mkdir(out)
        subprocess.run([fuzzer, "-merge=1", "-merge_control_file=" + control, out, str(corpus)] + more,
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        lines = open(control).read().splitlines()
        count = int(lines[0])
        files = lines[2:2 + count]
        edges = {}
        for line in lines[2 + count:]:
            parts = line.split()
            if parts and parts[0] == "COV":
                edges[int(parts[1])] = set(parts[2:])
        keep = [i for i in range(count) if os.path.basename(files[i]).startswith("crash-")]
        covered = set()
        for i in keep:
            covered |= edges.get(i, set())
        candidates = [i for i in range(count) if i not in keep and i in edges]
        while True:
            best, best_score = None, 0.0
            for i in candidates:
                gain = len(edges[i] - covered)
                if gain:
                    score = gain / (os.path.getsize(files[i]) + 16)
                    if score > best_score:
                        best, best_score = i, score
            if best is None:
                break
            keep.append(best)
            covered |= edges[best]
            candidates.remove(best)
        data = {}
        for i in keep:
            name = os.path.basename(files[i])
            content = open(files[i], "rb").read()
            if not name.startswith("crash-"):
                name = hashlib.sha1(content).hexdigest()
            data[name] = content
    shutil.rmtree(corpus)
    corpus.mkdir()
    for name, content in data.items():
        (corpus / name).write_bytes(content)
    print(f"{corpus}: {len(data)} inputs, {sum(map(len, data.values()))} bytes, {len(covered)} edges")


if __name__ == "__main__":
    main()
