#pragma once
// The catalogue: the visible tree (names and icons) and its hidden twin
// (IDs, "[BookID]BookInfoFile" and the book's usability), kept node for node
// in one list in absolute (pre-order) order, so the twins can never drift
// apart. Replies are merged as they arrive; nothing is ever re-sorted.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {

inline constexpr int kIconClosed = 0, kIconOpen = 1, kIconBook = 2;            // visible tree
inline constexpr int kBookUsable = 0, kBookNeedsNewer = 1, kBookOtherEdition = 2;  // hidden tree

struct CatalogueNode {
    int parent = -1;          // absolute index, -1 on the top level
    std::string visibleText;  // TypeName or BookName (GBK)
    std::string hiddenText;   // TypeID or "[" BookID "]" BookInfoFile
    int visibleIcon = kIconClosed;
    int hiddenIcon = 0;
    bool expanded = false;
};

class CatalogueTrees {
public:
    const std::vector<CatalogueNode>& nodes() const { return nodes_; }
    bool empty() const { return nodes_.empty(); }
    int selected() const { return selected_; }
    void select(int index) { selected_ = index >= 0 && index < static_cast<int>(nodes_.size()) ? index : -1; }
    bool hasChildren(int index) const;
    int depth(int index) const;
    void setExpanded(int index, bool expanded);

    // One reply of the catalogue request (GBK text).
    void merge(std::string_view reply);

    // What opening the selected node asks for.
    struct Open {
        enum Kind { Nothing, Level, WebBook, OtherEdition, NeedsNewer, BookList, Refused } kind = Nothing;
        std::string typeId;    // Level
        std::string url;       // the book's BookInfoFile
        std::string bookId;    // digits only
        std::string listFile;  // "List0007.zelk"
    };
    Open open() const;

private:
    int addChild(int parent, CatalogueNode node);
    std::vector<CatalogueNode> nodes_;
    int selected_ = -1;
};

// The catalogue's BookVersion and BookCurVersion rules.
int bookIconFor(std::string_view bookVersion, std::string_view bookCurVersion);

}  // namespace zelk
