#include "engine/dbase/DBaseBTree.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "engine/EngineError.h"
#include "engine/dbase/DBaseMdxKey.h"

namespace korvex {

namespace {

constexpr size_t kMaxDepth = 32;

struct TStep {
    uint32_t Page;
    TIndexNode Node;
    size_t Child;
};

// Writes `node` back, splitting it in two halves and the split going up the path while pages
// overflow; a root that splits gets a new root above it. The order keeps every key a process
// killed at any write leaves reachable: new pages first, then the one write that links them in
// (the first page that does not split, or the new root), and only then the split leaf shrinks
// in place. A killed split leaves the leaf's upper half twice, never lost; a branch that
// splits goes to two new pages, so no page is ever reached twice (its old page stays unused).
void WriteSplitting(const TIndexTreeIo& io, std::vector<TStep>& path, uint32_t page, TIndexNode node) {
    std::optional<std::pair<uint32_t, TIndexNode>> leafLeft;  // written last
    for (;;) {
        if (node.Ptr.size() <= (node.Leaf ? io.LeafMax : io.BranchMax + 1)) {
            io.Write(page, node);
            break;
        }
        const size_t mid = node.Ptr.size() / 2;
        TIndexNode right;
        right.Leaf = node.Leaf;
        right.Ptr.assign(node.Ptr.begin() + static_cast<ptrdiff_t>(mid), node.Ptr.end());
        right.Keys.assign(node.Keys.begin() + static_cast<ptrdiff_t>(mid), node.Keys.end());
        node.Ptr.resize(mid);
        node.Keys.resize(mid);
        const std::string leftMax = node.Keys.back();
        const uint32_t rightPage = io.NewPage();
        io.Write(rightPage, right);
        uint32_t leftPage = page;
        if (node.Leaf) {
            leafLeft.emplace(page, std::move(node));
        } else {
            leftPage = io.NewPage();
            io.Write(leftPage, node);
        }
        if (path.empty()) {
            TIndexNode root;
            root.Leaf = false;
            root.Ptr = {leftPage, rightPage};
            root.Keys = {leftMax, right.Keys.back()};
            const uint32_t rootPage = io.NewPage();
            io.Write(rootPage, root);
            io.SetRoot(rootPage);
            break;
        }
        TStep step = std::move(path.back());
        path.pop_back();
        step.Node.Ptr[step.Child] = leftPage;
        step.Node.Ptr.insert(step.Node.Ptr.begin() + static_cast<ptrdiff_t>(step.Child) + 1, rightPage);
        step.Node.Keys.insert(step.Node.Keys.begin() + static_cast<ptrdiff_t>(step.Child), leftMax);
        node = std::move(step.Node);
        page = step.Page;
    }
    if (leafLeft) io.Write(leafLeft->first, leafLeft->second);
}

}  // namespace

bool InsertIndexKey(const TIndexTreeIo& io, uint32_t root, const std::string& key, uint32_t recNo, bool unique) {
    std::vector<TStep> path;
    uint32_t page = root;
    std::string before;  // the highest key left of the path
    bool hasBefore = false;
    TIndexNode node = io.Read(page);
    while (!node.Leaf) {
        if (path.size() > kMaxDepth) throw EDBEngineError(kErrCorruptIndex, io.Name + " is damaged: its tree loops");
        size_t i = 0;
        while (i + 1 < node.Ptr.size() && io.Compare(node.Keys[i], key) <= 0) ++i;
        path.push_back({page, std::move(node), i});
        if (i > 0) {
            before = path.back().Node.Keys[i - 1];
            hasBefore = true;
        }
        page = path.back().Node.Ptr[i];
        node = io.Read(page);
    }
    size_t at = 0;
    while (at < node.Keys.size() && io.Compare(node.Keys[at], key) <= 0) ++at;
    if (unique && ((at > 0 && io.Compare(node.Keys[at - 1], key) == 0) ||
                   (at == 0 && hasBefore && io.Compare(before, key) == 0)))
        return false;
    node.Keys.insert(node.Keys.begin() + static_cast<ptrdiff_t>(at), key);
    node.Ptr.insert(node.Ptr.begin() + static_cast<ptrdiff_t>(at), recNo);
    WriteSplitting(io, path, page, std::move(node));
    return true;
}

uint32_t LoadIndexTree(const std::vector<TMdxEntry>& entries, size_t leafMax, size_t branchMax,
                       const std::function<uint32_t(const TIndexNode&)>& emit) {
    struct TChild {
        uint32_t Page;
        std::string Max;
    };
    std::vector<TChild> level;
    const size_t leaves = std::max<size_t>(1, (entries.size() + leafMax - 1) / leafMax);
    for (size_t j = 0; j < leaves; ++j) {
        TIndexNode leaf;
        for (size_t i = j * entries.size() / leaves; i < (j + 1) * entries.size() / leaves; ++i) {
            leaf.Ptr.push_back(entries[i].RecNo);
            leaf.Keys.push_back(entries[i].Key);
        }
        const uint32_t page = emit(leaf);
        level.push_back({page, leaf.Keys.empty() ? std::string() : leaf.Keys.back()});
    }
    while (level.size() > 1) {
        const std::vector<TChild> below = std::move(level);
        level.clear();
        const size_t groups = (below.size() + branchMax) / (branchMax + 1);
        for (size_t j = 0; j < groups; ++j) {
            TIndexNode branch;
            branch.Leaf = false;
            for (size_t i = j * below.size() / groups; i < (j + 1) * below.size() / groups; ++i) {
                branch.Ptr.push_back(below[i].Page);
                branch.Keys.push_back(below[i].Max);
            }
            const uint32_t page = emit(branch);
            level.push_back({page, branch.Keys.back()});
        }
    }
    return level.front().Page;
}

void SortIndexEntries(std::vector<TMdxEntry>& list, char type, bool descending, bool unique) {
    const auto cmp = [&](const TMdxEntry& a, const TMdxEntry& b) {
        const int c = CompareMdxKeys(a.Key, b.Key, type);
        return descending ? c > 0 : c < 0;
    };
    std::stable_sort(list.begin(), list.end(), cmp);  // equal keys stay in record order
    if (unique)  // the first record of each key only
        list.erase(std::unique(list.begin(), list.end(),
                               [&](const TMdxEntry& a, const TMdxEntry& b) { return !cmp(a, b) && !cmp(b, a); }),
                   list.end());
}

}  // namespace korvex
