/*
 * Checks the path-tidying string routines and the resolution of paths and path lists against an
 * engine state's ProjectDir, mostly as tables of input and expected output. It also checks
 * RemoveFromInList. Each ResolvePath and ResolvePathList call in the tables must return 0 and
 * rewrite its string in place.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "instrumenter/engine/conditions/paths.h"
#include "instrumenter/engine/state/state.h"

namespace kes {
namespace {

struct TextCase {
    // Names the routine only for the failure message; f holds any string-to-string routine.
    const char* routine;
    std::function<std::string(const std::string&)> f;
    std::string in, out;
};

TEST(PathText, TableOfTidyingRoutines) {
    // Only spaces count as blanks: a tab is kept ("\ta" stays, " \t " gives "\t"). A path that
    // starts with "//" is left whole by CollapseSlashes, and NormalizePathList keeps an inner "//"
    // and a blank entry such as "/a: :/b".
    const std::vector<TextCase> cases = {
        {"TrimLeadingBlanks", TrimLeadingBlanks, "  a b ", "a b "},
        {"TrimLeadingBlanks", TrimLeadingBlanks, "\ta", "\ta"},
        {"TrimTrailingBlanks", TrimTrailingBlanks, " a b  ", " a b"},
        {"TrimTrailingBlanks", TrimTrailingBlanks, "   ", ""},
        {"TrimBlanks", TrimBlanks, "", ""},
        {"TrimBlanks", TrimBlanks, " ", ""},
        {"TrimBlanks", TrimBlanks, "    ", ""},
        {"TrimBlanks", TrimBlanks, "  a  b  ", "a  b"},
        {"TrimBlanks", TrimBlanks, "x", "x"},
        {"TrimBlanks", TrimBlanks, " \t ", "\t"},
        {"CollapseBlanks", CollapseBlanks, "a    b  c ", "a b c "},
        {"CollapseBlanks", CollapseBlanks, "  ", " "},
        {"CollapseBlanks", CollapseBlanks, " ", " "},
        {"TrimLeadingColons", TrimLeadingColons, "::a:b:", "a:b:"},
        {"TrimTrailingColons", TrimTrailingColons, ":a:b::", ":a:b"},
        {"TrimTrailingSlashes", TrimTrailingSlashes, "/a/b//", "/a/b"},
        {"TrimTrailingSlashes", TrimTrailingSlashes, "///", ""},
        {"CollapseSemicolons", CollapseSemicolons, "a;;;b;;", "a;b;"},
        {"CollapseSemicolons", CollapseSemicolons, ";", ";"},
        {"CollapseSlashes", CollapseSlashes, "a/b//c", "a/b/c"},
        {"CollapseSlashes", CollapseSlashes, "/a///b//", "/a/b/"},
        {"CollapseSlashes", CollapseSlashes, "//server//share", "//server//share"},
        {"CollapseSlashes", CollapseSlashes, "/", "/"},
        {"DropSlashBeforeColon", DropSlashBeforeColon, "/a/:/b/:c", "/a:/b:c"},
        {"DropSlashBeforeColon", DropSlashBeforeColon, "a//:b/", "a:b/"},
        {"NormalizePathList", NormalizePathList, " :/home/u/src/:/home/u/lib/",
         "/home/u/src:/home/u/lib"},
        {"NormalizePathList", NormalizePathList, "   :::", ""},
        {"NormalizePathList", NormalizePathList, "/a: :/b", "/a: :/b"},
        {"NormalizePathList", NormalizePathList, "/a;;/b//c/::", "/a;/b//c"},
        {"NormalizePathList", NormalizePathList, "", ""},
        {"NormalizePathList", NormalizePathList, "/a//:/b", "/a:/b"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(c.f(c.in), c.out) << c.routine << "(\"" << c.in << "\")";
}

class PathResolve : public ::testing::Test {
protected:
    // ProjectDir ends with a slash here; ResolvePathListTable also tries it without one.
    void SetUp() override { e.ProjectDir = "/home/u/proj/"; }
    EngineState e;
};

TEST_F(PathResolve, ResolvePathTable) {
    // A name with no leading dot step stays as given ("a", "src/u.pas"), but "a/../b" becomes
    // "/b". "." gives the project directory with its slash, ".." gives its parent without one, and
    // steps above the root stop there ("/a/../../c" gives "/c").
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"a", "a"},
        {".", "/home/u/proj/"},
        {"..", "/home/u"},
        {"../lib", "/home/u/lib"},
        {"../../x", "/home/x"},
        {"./src", "/home/u/proj/src"},
        {"./../x", "/home/u/x"},
        {"/a/b/../c", "/a/c"},
        {"/a/../../c", "/c"},
        {"/a/b/../../c", "/c"},
        {"a/../b", "/b"},
        {"/a/./b/./c", "/a/b/c"},
        {"/opt/x", "/opt/x"},
        {"src/u.pas", "src/u.pas"},
        // Dots that end a name are part of it, not a step.
        {"/v1./b", "/v1./b"},
        {"/x../b", "/x../b"},
        {"/.../b", "/.../b"},
    };
    for (const auto& [in, out] : cases) {
        std::string p = in;
        EXPECT_EQ(ResolvePath(e, p), 0) << in;
        EXPECT_EQ(p, out) << in;
    }
}

TEST_F(PathResolve, ParentOfAShallowProjectDirectory) {
    // With a project directory one level deep, ".." alone gives "/top" while "../x" gives "/x".
    e.ProjectDir = "/top/";
    std::string p = "..";
    EXPECT_EQ(ResolvePath(e, p), 0);
    EXPECT_EQ(p, "/top");
    p = "../x";
    ResolvePath(e, p);
    EXPECT_EQ(p, "/x");
}

TEST_F(PathResolve, ResolvePathListTable) {
    // Entries are separated by colons. "src" and "../lib/" are resolved, but "a", "$(HOME)/x" and
    // an entry after a leading colon are kept. A trailing colon stays, and " src" keeps its space
    // after the project directory.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"src", "/home/u/proj/src"},
        {"../lib/", "/home/u/lib/"},
        {"/opt/x", "/opt/x"},
        {"", ""},
        {"a", "a"},
        {"./", "/home/u/proj/"},
        {"$(HOME)/x", "$(HOME)/x"},
        {"src: ../lib:/opt/x:", "/home/u/proj/src:/home/u/lib:/opt/x:"},
        {" src:b", "/home/u/proj/ src:b"},
        {":x", ":x"},
    };
    for (const auto& [in, out] : cases) {
        std::string l = in;
        EXPECT_EQ(ResolvePathList(e, l), 0) << in;
        EXPECT_EQ(l, out) << in;
    }
    // A ProjectDir without a trailing slash still gets one slash before the entry.
    e.ProjectDir = "/p";
    std::string l = "src";
    ResolvePathList(e, l);
    EXPECT_EQ(l, "/p/src");
}

TEST_F(PathResolve, RemoveFromInListDropsEveryEntryIgnoringCase) {
    // Every entry equal to the name, ignoring letter case, is removed, and the others keep their
    // order. "foo.pas2" stays because only whole entries match, and removing a name that is absent
    // changes nothing.
    e.InList = {"Foo.pas", "bar", "FOO.PAS", "foo.pas2", "foo.pas"};
    RemoveFromInList(e, "foo.PAS");
    EXPECT_EQ(e.InList, (std::vector<std::string>{"bar", "foo.pas2"}));
    RemoveFromInList(e, "none");
    EXPECT_EQ(e.InList.size(), 2u);
}

}  // namespace
}  // namespace kes
