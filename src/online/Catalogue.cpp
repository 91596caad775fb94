/*
 * Keeps the catalogue as a tree stored flat in nodes_, each parent directly followed by its whole
 * subtree, with links held as parent indexes. merge() reads a server reply line by line and
 * inserts new categories and books through addChild(), which keeps the order and the indexes
 * right. Nodes carry hidden data beside what is shown: a category its ID, a book its ID, address
 * and usability. open() reads that data from the selected node to decide what the caller should
 * load.
 */
#include "online/Catalogue.h"

#include <array>
#include <cstdlib>

#include "common/AppDir.h"
#include "common/Bytes.h"
#include "online/ReplyParsers.h"
#include "online/ServiceAddresses.h"

namespace zelk {

namespace {

bool parseNumber(std::string_view text, double& out) {
    if (text.empty() || text.size() > 40) return false;
    std::string s(text);
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end && *end == '\0' && end != s.c_str();
}

bool allDigits(std::string_view s) {
    if (s.empty() || s.size() > 10) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

// The edition is tested first, so a book of another edition is never reported as merely needing a
// newer client. Unreadable fields count as edition 1 and version 5.0006, which makes the book
// usable; a required 5.0007 gives kBookNeedsNewer.
int bookIconFor(std::string_view bookVersion, std::string_view bookCurVersion) {
    double edition = 1, minClient = 5.0006;
    if (!parseNumber(bookVersion, edition)) edition = 1;
    if (!parseNumber(bookCurVersion, minClient)) minClient = 5.0006;
    if (edition != 1) return kBookOtherEdition;
    // The client's own version, compared with a tolerance below the fourth decimal.
    return minClient <= 5.0006 + 1e-9 ? kBookUsable : kBookNeedsNewer;
}

// In this storage order a first child sits right behind its parent, so one look at the next node
// is enough.
bool CatalogueTrees::hasChildren(int index) const {
    return index >= 0 && index + 1 < static_cast<int>(nodes_.size()) && nodes_[static_cast<std::size_t>(index) + 1].parent == index;
}

int CatalogueTrees::depth(int index) const {
    int d = 0;
    while (index >= 0 && nodes_[static_cast<std::size_t>(index)].parent >= 0) {
        index = nodes_[static_cast<std::size_t>(index)].parent;
        ++d;
    }
    return d;
}

// Only category icons switch between open and closed; a book keeps its icon.
void CatalogueTrees::setExpanded(int index, bool expanded) {
    if (index < 0 || index >= static_cast<int>(nodes_.size())) return;
    auto& n = nodes_[static_cast<std::size_t>(index)];
    n.expanded = expanded;
    if (n.visibleIcon < kIconBook) n.visibleIcon = expanded ? kIconOpen : kIconClosed;
}

// Returns the new node's index. Nodes at or behind that place move up by one, so indexes held by a
// caller go stale there, while the parent's own index stays valid because the child always lands
// behind it. References into nodes_ do not survive the insertion.
int CatalogueTrees::addChild(int parent, CatalogueNode node) {
    node.parent = parent;
    // As last child: after the parent's last descendant (or at the end of the top level).
    std::size_t at = nodes_.size();
    if (parent >= 0) {
        at = static_cast<std::size_t>(parent) + 1;
        while (at < nodes_.size()) {
            // Climbs from the candidate until the ancestor index is no longer above parent; if it
            // ends exactly on parent, the node belongs to the subtree. With parents -1, 0, 1, -1
            // and a child added to node 0, nodes 1 and 2 pass, node 3 stops the loop and the child
            // goes in at 3.
            int p = nodes_[at].parent;
            while (p > parent) p = nodes_[static_cast<std::size_t>(p)].parent;
            if (p != parent) break;
            ++at;
        }
    }
    // Links and selection are renumbered before the insertion, while the old indexes still hold.
    for (auto& n : nodes_)
        if (n.parent >= static_cast<int>(at)) ++n.parent;
    if (selected_ >= static_cast<int>(at)) ++selected_;
    nodes_.insert(nodes_.begin() + static_cast<std::ptrdiff_t>(at), std::move(node));
    return static_cast<int>(at);
}

// Runs over the lines twice, categories first, because a book is only added under a category that
// is already in the tree.
void CatalogueTrees::merge(std::string_view reply) {
    const bool firstLoad = nodes_.empty();
    const std::vector<std::string> lines = splitLines(reply);
    // Categories.
    std::array<std::string, 10> f;
    auto clear = [&f] {
        for (auto& s : f) s.clear();
    };
    for (const std::string& line : lines) {
        TaggedLine t = parseTaggedLine(line);
        int k = static_cast<int>(t.key);
        if (k < 1 || k > 3) continue;
        f[static_cast<std::size_t>(k)] = t.value;
        // A record is complete once its name (1), own ID (2) and parent ID (3) are all filled, in
        // whatever order they came. An empty value keeps it open.
        if (f[1].empty() || f[2].empty() || f[3].empty()) continue;
        int parent = -1;
        bool there = false;
        // A known ID is left as it is. A category whose parent is not in the tree yet goes to the
        // top level, so a reply has to name parents before their children.
        for (std::size_t i = 0; i < nodes_.size(); ++i) {
            if (nodes_[i].visibleIcon >= kIconBook) continue;
            if (nodes_[i].hiddenText == f[2]) {
                there = true;
                break;
            }
            if (nodes_[i].hiddenText == f[3]) parent = static_cast<int>(i);
        }
        if (!there) {
            CatalogueNode n;
            n.visibleText = f[1];
            n.hiddenText = f[2];
            if (parent >= 0) {
                addChild(parent, std::move(n));
                if (firstLoad) {
                    int top = parent;
                    // On the first load only branches under node 0 unfold, and only for parents at
                    // most two levels below it; from a deeper parent the climb stops before
                    // reaching 0.
                    for (int up = 0; up < 2 && nodes_[static_cast<std::size_t>(top)].parent >= 0; ++up)
                        top = nodes_[static_cast<std::size_t>(top)].parent;
                    if (top == 0) nodes_[static_cast<std::size_t>(parent)].expanded = true;
                    selected_ = 0;
                } else {
                    nodes_[static_cast<std::size_t>(parent)].expanded = true;
                    // The parent's first child, which exists by now since one was just added.
                    selected_ = parent + 1;
                }
                nodes_[static_cast<std::size_t>(parent)].visibleIcon = kIconOpen;
            } else {
                addChild(-1, std::move(n));
            }
        }
        clear();
    }
    clear();
    // Books.
    for (const std::string& line : lines) {
        TaggedLine t = parseTaggedLine(line);
        int k = static_cast<int>(t.key);
        if (k < 4 || k > 9) continue;
        f[static_cast<std::size_t>(k)] = t.value;
        bool complete = true;
        for (int i = 4; i <= 9; ++i) complete = complete && !f[static_cast<std::size_t>(i)].empty();
        if (!complete) continue;
        // The ID and address are joined as "[12]address", which open() takes apart again. Both
        // must match for a book to count as present, and the whole tree is searched, so the same
        // pair is not added under a second category.
        const std::string hidden = "[" + f[4] + "]" + f[9];
        int parent = -1;
        bool there = false;
        for (std::size_t i = 0; i < nodes_.size(); ++i) {
            if (nodes_[i].visibleIcon == kIconBook && nodes_[i].hiddenText == hidden) {
                there = true;
                break;
            }
            if (nodes_[i].visibleIcon < kIconBook && nodes_[i].hiddenText == f[6]) parent = static_cast<int>(i);
        }
        // A book whose category is unknown is dropped.
        if (!there && parent >= 0) {
            CatalogueNode n;
            n.visibleText = f[5];
            n.hiddenText = hidden;
            n.visibleIcon = kIconBook;
            n.hiddenIcon = bookIconFor(f[7], f[8]);
            addChild(parent, std::move(n));
            nodes_[static_cast<std::size_t>(parent)].expanded = true;
            nodes_[static_cast<std::size_t>(parent)].visibleIcon = kIconOpen;
            selected_ = parent + 1;
        }
        clear();
    }
    if (selected_ < 0 && !nodes_.empty()) selected_ = 0;
}

// Only a selected node without children leads anywhere; otherwise the default Open is returned.
CatalogueTrees::Open CatalogueTrees::open() const {
    Open o;
    if (selected_ < 0 || hasChildren(selected_)) return o;
    const CatalogueNode& n = nodes_[static_cast<std::size_t>(selected_)];
    if (n.visibleIcon < kIconBook) {
        o.kind = Open::Level;
        o.typeId = n.hiddenText;
        // The ID goes into a query unescaped: only a number (or -1) is sent.
        if (!(allDigits(o.typeId) || o.typeId == "-1")) o.kind = Open::Refused;
        return o;
    }
    o.url = ValueOf(n.hiddenText);
    o.bookId = LabelOf(n.hiddenText);
    const std::string last = LastPathSegment(o.url);
    const std::size_t dot = last.rfind('.');
    // Web books are settled before the ID check, since they use no list file.
    if (dot != std::string::npos && last.substr(dot) == ".asp") {
        o.kind = Open::WebBook;
        return o;
    }
    // A book ID names a file in Temp/: digits only.
    if (!allDigits(o.bookId)) {
        o.kind = Open::Refused;
        return o;
    }
    // Pads to at least four digits: 12 gives List0012.zelk, while 12345 stays as it is.
    std::string padded = o.bookId;
    while (padded.size() < 4) padded.insert(padded.begin(), '0');
    o.listFile = "List" + padded + ".zelk";
    // The name is filled in for all three outcomes; the icon chosen by bookIconFor() at merge time
    // decides which one applies.
    if (n.hiddenIcon == kBookOtherEdition) o.kind = Open::OtherEdition;
    else if (n.hiddenIcon == kBookNeedsNewer) o.kind = Open::NeedsNewer;
    else o.kind = Open::BookList;
    return o;
}

}  // namespace zelk
