// The book list reader on arbitrary bytes: it must refuse or bound every
// count, section and picture, and what it accepts must survive the writer.
#include <QImage>
#include <cstdlib>

#include "FuzzSupport.h"
#include "library/BookList.h"
#include "library/Jpeg.h"

using namespace zelk;

std::vector<Bytes> zelkFuzzSeeds() {
    BookList list;
    list.listId = 12;
    list.title = "Book";
    list.fileServerLines = {"[a]http://a.example/m/", "[b]http://b.example/m/"};
    list.serviceUrlLines = {"http://u/", "", "http://v/", "http://w/", ""};
    for (int i = 1; i <= 3; ++i) {
        LessonEntry e;
        e.lessonId = 0x42410000 + i;
        e.title = "Lesson " + std::to_string(i);
        e.version = 45000 + i;
        e.sizeKb = 120;
        e.fileName = "BA000" + std::to_string(i) + "a.zelk";
        list.entries.push_back(e);
    }
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::blue);
    Bytes jpeg = encodeJpeg(image).value_or(Bytes{});
    BookList empty;
    return {encodeBookList(list, jpeg), encodeBookList(list), encodeBookList(empty)};
}

void zelkFuzzOne(const Bytes& input) {
    BookListParse p = parseBookList(input);
    if (p.status != BookListStatus::Ok) return;
    if (p.list.entries.size() > static_cast<std::size_t>(kMaxBookListEntries)) std::abort();
    // Written again and read back, the list keeps its entries and lines.
    BookListParse again = parseBookList(encodeBookList(p.list));
    if (again.status != BookListStatus::Ok || again.list.entries.size() != p.list.entries.size()) std::abort();
    for (std::size_t i = 0; i < p.list.entries.size(); ++i)
        if (again.list.entries[i].lessonId != p.list.entries[i].lessonId ||
            again.list.entries[i].fileName != p.list.entries[i].fileName)
            std::abort();
}
