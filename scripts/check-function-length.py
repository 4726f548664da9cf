#!/usr/bin/env python3
"""Lists the functions in Kernel/ that are longer than the limit and fails when there is one.

A function's length runs from the line of its signature to the line of its closing brace. The sources are read
without a compiler: comments, string and character literals and preprocessor lines are blanked first, then the
declarations at namespace and class scope are walked and every function body is matched brace by brace (lambdas
and local classes count towards the function that holds them).

usage: check-function-length.py [--limit N] [--all] [PATH ...]   (default PATH: Kernel)
"""

import argparse
import os
import re
import sys

SOURCE_SUFFIXES = (".cpp", ".h", ".hpp", ".cc", ".cxx", ".inl")
RAW_PREFIXES = ("R", "LR", "uR", "UR", "u8R")
# Tokens that may stand between a parameter list and the function body.
AFTER_PARAMETERS = {"const", "volatile", "noexcept", "override", "final", "mutable", "&", "&&", "throw", "try",
                    "constexpr", "consteval"}
ACCESS = {"public", "protected", "private"}


def blank(text):
    """Returns the text with comments, literals and preprocessor lines replaced by spaces, line breaks kept."""
    out = []
    i, n = 0, len(text)
    line_start = True  # only blanks seen since the last line break

    def spaces(chunk):
        return re.sub(r"[^\n]", " ", chunk)

    while i < n:
        c = text[i]
        if c == "\n":
            out.append(c)
            line_start = True
            i += 1
            continue
        if c in " \t\r\f\v":
            out.append(c)
            i += 1
            continue
        if line_start and c == "#":
            j = i
            while j < n:
                if text[j] == "\n":
                    if text[j - 1] == "\\" or (text[j - 1] == "\r" and text[j - 2] == "\\"):
                        j += 1
                        continue
                    break
                if text.startswith("/*", j):
                    end = text.find("*/", j + 2)
                    j = n if end < 0 else end + 2
                    continue
                if text.startswith("//", j):
                    while j < n and text[j] != "\n":
                        j += 1
                    break
                j += 1
            out.append(spaces(text[i:j]))
            i = j
            continue
        line_start = False
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(spaces(text[i:j]))
            i = j
            continue
        if text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(spaces(text[i:j]))
            i = j
            continue
        if c.isalpha() or c == "_":
            j = i
            while j < n and (text[j].isalnum() or text[j] == "_"):
                j += 1
            word = text[i:j]
            if word in RAW_PREFIXES and j < n and text[j] == '"':
                open_paren = text.find("(", j)
                delimiter = text[j + 1:open_paren]
                end = text.find(")" + delimiter + '"', open_paren)
                end = n if end < 0 else end + len(delimiter) + 2
                out.append(word + '"' + spaces(text[j + 1:end - 1]) + '"')
                i = end
                continue
            out.append(word)
            i = j
            continue
        if c.isdigit() or (c == "." and i + 1 < n and text[i + 1].isdigit()):
            # A number, with digit separators and exponents.
            j = i + 1
            while j < n:
                if text[j] in "eEpP" and j + 1 < n and text[j + 1] in "+-":
                    j += 2
                elif text[j].isalnum() or text[j] in "_.'":
                    j += 1
                else:
                    break
            out.append(text[i:j])
            i = j
            continue
        if c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(c + spaces(text[i + 1:j - 1]) + c)
            i = j
            continue
        out.append(c)
        i += 1
    return "".join(out)


TOKEN = re.compile(r"[A-Za-z_]\w*|\d[\w.']*|::|->|&&|\"[^\"\n]*\"|'[^'\n]*'|\S")


def tokenize(text):
    tokens, lines = [], []
    line = 1
    pos = 0
    for m in TOKEN.finditer(text):
        line += text.count("\n", pos, m.start())
        pos = m.start()
        tokens.append(m.group())
        lines.append(line)
    return tokens, lines


class Scanner:
    def __init__(self, path):
        with open(path, encoding="utf-8", errors="replace") as f:
            self.tokens, self.lines = tokenize(blank(f.read()))
        self.path = path
        self.functions = []  # (name, first line, last line)

    def match(self, i, open_tok, close_tok):
        """Index of the token that closes the group opened at i."""
        depth = 0
        for j in range(i, len(self.tokens)):
            t = self.tokens[j]
            if t == open_tok:
                depth += 1
            elif t == close_tok:
                depth -= 1
                if depth == 0:
                    return j
        raise SyntaxError(f"{self.path}:{self.lines[i]}: '{open_tok}' is never closed")

    def skip_template_heads(self, i, end):
        """Index of the first token after the 'template <...>' heads that start at i."""
        while i < end and self.tokens[i] == "template" and i + 1 < end and self.tokens[i + 1] == "<":
            depth, j = 0, i + 1
            while j < end:
                t = self.tokens[j]
                if t in "([":
                    j = self.match(j, t, ")" if t == "(" else "]")
                elif t == "<":
                    depth += 1
                elif t == ">":
                    depth -= 1
                    if depth == 0:
                        break
                j += 1
            i = j + 1
        return i

    def scope(self, i):
        """Walks a namespace or class scope from i to its closing brace; returns the index after it."""
        start = i  # first token of the declaration being read
        while i < len(self.tokens):
            t = self.tokens[i]
            if t == "}":
                return i + 1
            if t == ";":
                i += 1
                start = i
            elif t in ACCESS and i + 1 < len(self.tokens) and self.tokens[i + 1] == ":":
                i += 2
                start = i
            elif t in "([":
                i = self.match(i, t, ")" if t == "(" else "]") + 1
            elif t == "{":
                i, ends = self.brace(start, i)
                if ends:
                    start = i
            else:
                i += 1
        return i

    def brace(self, start, i):
        """Handles the brace at i in the declaration that starts at start.

        Returns where to go on and whether the declaration ended with the closing brace.
        """
        decl = self.skip_template_heads(start, i)
        words = self.tokens[decl:i]
        if "namespace" in words[:2] or (len(words) == 2 and words[0] == "extern" and words[1][0] == '"'):
            return self.scope(i + 1), True
        top = self.top_level(decl, i)
        first_paren = next((k for k in top if self.tokens[k] == "("), None)
        before_paren = self.tokens[decl:first_paren] if first_paren is not None else words
        if "enum" in before_paren:
            return self.match(i, "{", "}") + 1, True
        if any(w in ("class", "struct", "union") for w in before_paren):
            return self.scope(i + 1), True
        if first_paren is None or ("=" in before_paren and "operator" not in before_paren):
            end = self.match(i, "{", "}")
            # A lambda held by a variable counts as a function of the variable's name.
            eq = next((k for k in top if self.tokens[k] == "="), None)
            if eq is not None and eq > decl and self.tokens[eq + 1] == "[":
                lambda_top = [k for k in top if k > eq]
                if any(self.tokens[k] == "(" for k in lambda_top) and self.after_parameters(lambda_top, i) == "body":
                    self.functions.append((self.tokens[eq - 1], self.lines[decl], self.lines[end]))
            return end + 1, False  # an initialiser
        if self.after_parameters(top, i) != "body":
            # A member initialised with braces (the body comes later), or a braced initialiser of a variable.
            return self.match(i, "{", "}") + 1, False
        end = self.match(i, "{", "}")
        # The handlers of a function try block belong to the function.
        while end + 2 < len(self.tokens) and self.tokens[end + 1] == "catch" and self.tokens[end + 2] == "(":
            end = self.match(self.match(end + 2, "(", ")") + 1, "{", "}")
        self.functions.append((self.name(decl, first_paren), self.lines[decl], self.lines[end]))
        return end + 1, True

    def top_level(self, a, b):
        """Indices of the tokens in [a, b) outside any parenthesis, bracket or brace, groups marked by opener."""
        result, k = [], a
        while k < b:
            result.append(k)
            t = self.tokens[k]
            if t in "([{":
                k = self.match(k, t, {"(": ")", "[": "]", "{": "}"}[t])
            k += 1
        return result

    def after_parameters(self, top, i):
        """Classifies the brace at i by what follows the last parameter-like group: 'body', 'member' or ''."""
        toks = self.tokens
        # A constructor's member initialiser list: ') : a(x), b{y} {'.
        colon = next((k for k in top if toks[k] == ":" and k > 0 and toks[k - 1] == ")"), None)
        if colon is None:
            colon = next((k for k in top if toks[k] == ":" and k > 0 and toks[k - 1] in AFTER_PARAMETERS), None)
        if colon is not None:
            prev = toks[i - 1]
            if prev.isidentifier() or prev == ">":
                return "member"
            return "body"
        last_paren = max((k for k in top if toks[k] == "("), default=None)
        tail = [toks[k] for k in top if k > last_paren]
        if not tail or all(t in AFTER_PARAMETERS or t == "(" for t in tail):
            return "body"
        if "->" in tail:
            return "body"
        return ""

    def name(self, decl, paren):
        toks = self.tokens
        if toks[paren - 1] == "operator":
            # 'operator()' and 'operator[]' for a call operator, else the operator up to its parameter list.
            op = paren - 1
            paren = self.match(paren, "(", ")") + 1 if toks[paren + 1] == ")" else paren
        elif "operator" in toks[decl:paren]:
            op = max(k for k in range(decl, paren) if toks[k] == "operator")
        else:
            op = None
        if op is not None:
            qualifier = self.name(decl, op - 1) + "::" if op - 1 > decl and toks[op - 1] == "::" else ""
            return qualifier + "".join(toks[op:paren])
        k = paren - 1
        if k >= decl and toks[k] in ("decltype", "alignas", "__attribute__"):
            return "?"
        parts = []
        while k >= decl:
            t = toks[k]
            if t.isidentifier() and parts and parts[-1] != "::":
                break  # the return type
            if t.isidentifier() or t == "::" or t == "~":
                parts.append(t)
                k -= 1
            elif t == ">" and parts and parts[-1] == "::":
                depth = 0
                while k >= decl:
                    depth += (toks[k] == ">") - (toks[k] == "<")
                    k -= 1
                    if depth == 0:
                        break
            else:
                break
        return "".join(reversed(parts)) or "?"

    def run(self):
        i = 0
        while i < len(self.tokens):
            i = self.scope(i)
        return self.functions


def sources(paths):
    for path in paths:
        if os.path.isfile(path):
            yield path
            continue
        for root, dirs, files in os.walk(path):
            dirs.sort()
            for f in sorted(files):
                if f.endswith(SOURCE_SUFFIXES):
                    yield os.path.join(root, f)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("paths", nargs="*", default=None)
    parser.add_argument("--limit", type=int, default=120, help="longest function allowed, in lines (120)")
    parser.add_argument("--all", action="store_true", help="list every function with its length")
    args = parser.parse_args()
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    paths = args.paths or [os.path.join(root, "Kernel")]
    over = []
    for path in sources(paths):
        for name, first, last in Scanner(path).run():
            length = last - first + 1
            shown = os.path.relpath(path, root)
            if args.all:
                print(f"{length:5d}  {shown}:{first}  {name}")
            if length > args.limit:
                over.append((length, shown, first, name))
    for length, shown, first, name in sorted(over, reverse=True):
        print(f"{shown}:{first}: {name} is {length} lines long (limit {args.limit})")
    sys.stdout.flush()
    if over:
        print(f"{len(over)} function(s) longer than {args.limit} lines", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
