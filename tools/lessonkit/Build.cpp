/*
 * Turns a content directory into the files of a lesson service and of the client's install
 * directory. buildAll runs its steps in order because later ones use what earlier ones leave in
 * memory: the built lessons feed the packages, the packages' data sizes and the word files feed
 * the book lists, and the lists feed the catalogue. Slow work such as speech and encoding goes
 * through parallelFor, where each index fills its own slot; saving stays on the calling thread and
 * adds up the byte counts of the report. Failures travel as exceptions to buildAll's caller, and
 * files saved before one stay on disk.
 */
#include "Build.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <atomic>
#include <functional>
#include <map>
#include <stdexcept>
#include <thread>

#include "Content.h"
#include "Lessons.h"
#include "Kit.h"
#include "Pictures.h"
#include "Synth.h"
#include "library/BookList.h"
#include "library/LessonLibrary.h"
#include "library/PackageFile.h"
#include "library/ResourcePack.h"
#include "library/WordFile.h"
#include "../dictbuild/Phonetics.h"
#include "common/Files.h"
#include "common/Gbk.h"
#include <mutex>

namespace zelk::kit {

namespace {

// Runs work(i) for i in [0, n) on a few threads; the first exception wins.
void parallelFor(std::size_t n, int jobs, const std::function<void(std::size_t)>& work) {
    // Shared by the threads: next++ hands out each index once, so results can go to slot i of a
    // vector sized beforehand without a lock.
    std::atomic<std::size_t> next{0};
    std::exception_ptr error;
    std::mutex errorLock;
    auto worker = [&] {
        for (std::size_t i; (i = next++) < n;) {
            try {
                work(i);
            } catch (...) {
                // Only the first error is kept, but the loop goes on: the remaining indexes still
                // run before the caller hears of the failure.
                std::lock_guard<std::mutex> g(errorLock);
                if (!error) error = std::current_exception();
            }
        }
    };
    // hardware_concurrency may return 0 when the number is unknown, hence the lower bound of one
    // thread.
    int count = jobs > 0 ? jobs : std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> threads;
    for (int t = 0; t < count; ++t) threads.emplace_back(worker);
    // The threads use next, error and errorLock by reference, so all must be joined before error
    // is read and before these locals go away.
    for (std::thread& t : threads) t.join();
    if (error) std::rethrow_exception(error);
}

// The total grows only after a successful write. It is a plain integer without a lock, so save
// must not be called from inside parallelFor work.
void save(const fs::path& path, const Bytes& data, std::uint64_t& total) {
    fs::create_directories(path.parent_path());
    if (!writeFileAtomic(path, data)) throw std::runtime_error("cannot write " + path.string());
    total += data.size();
}

// A string Qt cannot read as a colour gives a fixed blue instead of stopping the build.
QColor colourOf(const std::string& hex) {
    QColor c(QString::fromStdString(hex));
    return c.isValid() ? c : QColor(47, 109, 181);
}

// Both forms are kept: the package is what gets saved for a lesson, while the size of the plain
// data file goes into the book lists, and the default library can also be saved unpacked.
struct Packaged {
    Bytes dataFile;
    Bytes package;
};

// The title in the source is GBK already, so it is turned back to UTF-8 for the error text.
Packaged package(const DataFileSource& source) {
    Packaged p;
    p.dataFile = buildLessonDataFile(source);
    Bytes mp3 = encodeMp3(source.samples);
    auto pkg = buildPackage(p.dataFile, mp3);
    if (!pkg) throw std::runtime_error("package of \"" + gbkToUtf8(source.title) + "\" failed");
    p.package = std::move(*pkg);
    return p;
}

// The path is appended with its own slash, so serviceUrl is expected to end without one.
std::vector<std::string> fileServerLines(const BuildOptions& o) {
    return {gbk("[本地服务器]") + o.serviceUrl + "/lessons/"};
}

// Upload address, (unused), uploaded recordings page, word exercise page, (unused).
std::vector<std::string> serviceUrlLines(const BuildOptions& o) {
    return {o.serviceUrl + "/zelk_ForProduct/zelk_Upload.asp", "",
            o.serviceUrl + "/zelk_ForProduct/zelk_MyRecordings.asp",
            o.serviceUrl + "/zelk_ForProduct/zelk_WordExercise.asp", ""};
}

// Stays UTF-8; the book list entries convert it with gbk themselves.
std::string lessonTitle(const SourceLesson& l) { return l.zh + " " + l.en; }

}  // namespace

BuildReport buildAll(const BuildOptions& o) {
    BuildReport report;
    Content content = loadContent(o.contentDir);

    // 1. Every lesson of every book, speech and records, in parallel.
    std::vector<const SourceLesson*> all;
    // The pointers lead into content.books, so content must stay alive and its books unchanged
    // until the end of the build.
    for (const SourceBook& b : content.books)
        for (const SourceLesson& l : b.lessons) all.push_back(&l);
    std::vector<BuiltLesson> built(all.size());
    std::map<std::string, std::size_t> builtIndex;
    // Lesson codes have to be unique: with a duplicate, the later lesson would take over the entry
    // and book lists would point to it alone.
    for (std::size_t i = 0; i < all.size(); ++i) builtIndex[all[i]->code] = i;
    parallelFor(all.size(), o.jobs, [&](std::size_t i) { built[i] = buildLesson(*all[i]); });
    report.lessons = static_cast<int>(all.size());

    // Filled for every lesson before the packages are made, so the lookups from several threads
    // there find their key and insert nothing.
    std::map<std::string, double> versionOf;  // of each lesson's book
    for (const SourceBook& b : content.books)
        for (const SourceLesson& l : b.lessons) versionOf[l.code] = b.version;

    // 2. One package per lesson for the service, and its data file's size.
    std::vector<Packaged> packaged(all.size());
    parallelFor(all.size(), o.jobs, [&](std::size_t i) {
        packaged[i] = package(assembleDataFile({&built[i]}, lessonTitle(*all[i]), versionOf[all[i]->code]));
    });
    for (std::size_t i = 0; i < all.size(); ++i) {
        save(o.serviceDir / "lessons" / dataFileNameForLessonId(all[i]->id), packaged[i].package, report.serviceBytes);
        report.audioSeconds += built[i].audio.size() / kSampleRate;
    }

    // 3. Word files (their sizes go into the book lists).
    auto cmu = dict::loadCmuDictionary(o.cmuDictionary);
    // Kept by ListID for step 4, which needs the sizes and copies the bytes for catalogue entries.
    // A book without words has no key here, and that absence leaves its word file flag unset.
    std::map<std::int32_t, Bytes> wordFiles;
    for (const SourceBook& b : content.books) {
        if (b.words.empty()) continue;
        std::vector<WordFileWord> words(b.words.size());
        parallelFor(b.words.size(), o.jobs, [&](std::size_t i) {
            const SourceWord& sw = b.words[i];
            auto id = lessonIdOf(sw.lesson);
            if (!id) throw std::runtime_error(b.file + ": word \"" + sw.word + "\" names no lesson");
            // The lookup is exact and espeak is not asked: a word not found, or one with an
            // unknown phone, gets an empty phonetic. For "W ER1 D" the result is /"w3:d/, since
            // the stress mark moves before the opening w.
            auto it = cmu.find(sw.word);
            words[i].word = gbk(sw.word);
            words[i].phonetic = it != cmu.end() ? dict::arpabetToXsampa(it->second) : std::string();
            words[i].meaning = gbk(sw.zh);
            words[i].lessonId = *id;
            words[i].sound = encodeMp3(speak(sw.word, Voice{"en-us", 130, 50}));
        });
        std::string err;
        auto file = buildWordFile(words, &err);
        if (!file) throw std::runtime_error(b.file + ": word file: " + err);
        wordFiles[b.listId] = *file;
        save(o.serviceDir / "words" / wordFileName(b.listId), *file, report.serviceBytes);
        report.words += static_cast<int>(words.size());
        if (b.isDefault) save(o.appDir / "MyBook" / wordFileName(b.listId), *file, report.appBytes);
    }

    // 4. Book lists; the default book's lessons also make the default library.
    QJsonArray categories;
    std::map<std::string, QJsonArray> booksByCategory;
    // The map above sorts by name; this keeps the order in which categories first appear.
    std::vector<std::string> categoryOrder;
    std::map<std::int32_t, std::pair<BookList, Bytes>> listsById;  // for the catalogue entries' copies
    for (const SourceBook& b : content.books) {
        BookList list;
        list.listId = b.listId;
        list.title = gbk(b.title);
        list.fileServerLines = fileServerLines(o);
        list.serviceUrlLines = serviceUrlLines(o);
        auto wf = wordFiles.find(b.listId);
        if (wf != wordFiles.end()) {
            list.wordFileFlag = 1;
            list.values[0] = static_cast<std::int32_t>(wf->second.size());
        }
        std::vector<const SourceLesson*> lessons = content.lessonsOf(b);
        for (const SourceLesson* l : lessons) {
            std::size_t i = builtIndex.at(l->code);
            LessonEntry e;
            e.lessonId = l->id;
            e.title = gbk(lessonTitle(*l));
            // Looked up by lesson rather than taken from b, so a lesson listed from another book
            // keeps that book's version.
            e.version = versionOf[l->code];
            // Whole kilobytes of the unpacked data file, rounded down: 10000 bytes give 9, and
            // anything under 1024 gives 0.
            e.sizeKb = static_cast<std::int32_t>(packaged[i].dataFile.size() / 1024);
            e.fileName = dataFileNameForLessonId(l->id);
            list.entries.push_back(e);
        }
        Bytes picture = jpegOf(drawBookTitle(QString::fromStdString(b.title), colourOf(b.colour)));
        Bytes file = encodeBookList(list, picture);
        listsById[b.listId] = {list, picture};
        std::string listName = "List" + listIdDigits(b.listId) + ".zelk";
        save(o.serviceDir / "lists" / listName, file, report.serviceBytes);
        ++report.books;
        if (b.isDefault) {
            save(o.appDir / "lib" / "DefaultList.zelk", file, report.appBytes);
            // The default library is assembled anew from the built lessons, in list order, as one
            // data file; the single-lesson packages are not reused.
            std::vector<const BuiltLesson*> parts;
            for (const SourceLesson* l : lessons) parts.push_back(&built[builtIndex.at(l->code)]);
            Packaged lib = package(assembleDataFile(parts, b.title, b.version));
            save(o.appDir / "lib" / "Default.zelkm", lib.package, report.appBytes);
            if (o.unpackedDefault) save(o.appDir / "lib" / "Default.zelk", lib.dataFile, report.appBytes);
        }
        // Must come before the append below, whose operator[] creates the key and would make every
        // category look known.
        if (!booksByCategory.count(b.category)) categoryOrder.push_back(b.category);
        QJsonObject book{{"listId", b.listId},
                         {"title", QString::fromStdString(b.title)},
                         {"list", QString::fromStdString("lists/" + listName)},
                         {"lessons", static_cast<int>(lessons.size())}};
        if (wf != wordFiles.end()) book["words"] = QString::fromStdString("words/" + wordFileName(b.listId));
        booksByCategory[b.category].append(book);
    }
    // Catalogue entries: another edition, a book for a newer client (each
    // with a book list of the lessons of the book it names), a web book.
    for (const CatalogueEntry& e : content.catalogueEntries) {
        if (!booksByCategory.count(e.category)) categoryOrder.push_back(e.category);
        QJsonObject book{{"listId", e.listId}, {"title", QString::fromStdString(e.title)}};
        if (e.edition != 1) book["edition"] = e.edition;
        if (e.minClient > 0) book["minClient"] = e.minClient;
        if (e.webBook) {
            book["webBook"] = true;
        } else {
            // A copy, so the new ListID and title do not touch the stored list. at() throws when
            // sameAs names no book built above; another catalogue entry does not count, as those
            // are not added to listsById.
            auto [list, picture] = listsById.at(e.sameAs);
            list.listId = e.listId;
            list.title = gbk(e.title);
            // The word file goes by ListID: the entry gets its own copy.
            if (auto wf = wordFiles.find(e.sameAs); wf != wordFiles.end())
                save(o.serviceDir / "words" / wordFileName(e.listId), wf->second, report.serviceBytes);
            const std::string listName = "List" + listIdDigits(e.listId) + ".zelk";
            save(o.serviceDir / "lists" / listName, encodeBookList(list, picture), report.serviceBytes);
            ++report.books;
            book["list"] = QString::fromStdString("lists/" + listName);
            book["lessons"] = static_cast<int>(list.entries.size());
            if (list.wordFileFlag == 1) book["words"] = QString::fromStdString("words/" + wordFileName(e.listId));
        }
        booksByCategory[e.category].append(book);
    }
    // The tree of catalogue.json with ids and parents, in its order; a
    // category it does not name stays on the top level.
    for (const SourceCategory& c : content.categories) {
        QJsonObject cat{{"id", c.id}, {"name", QString::fromStdString(c.name)}};
        if (c.parent != 0) cat["parent"] = c.parent;
        // A category without books is still written, just without the "books" key, so that its
        // children keep their parent.
        if (booksByCategory.count(c.name)) cat["books"] = booksByCategory[c.name];
        categories.append(cat);
    }
    for (const std::string& c : categoryOrder) {
        bool inTree = false;
        for (const SourceCategory& t : content.categories) inTree = inTree || t.name == c;
        if (!inTree) categories.append(QJsonObject{{"name", QString::fromStdString(c)}, {"books", booksByCategory[c]}});
    }

    // 5. Noises: several recorded-like ones at 22050 Hz 16-bit, the wind at 11025 Hz 8-bit.
    std::vector<Pcm> voices;
    const char* chatter[] = {"Could you pass me the sugar, please?", "I think the meeting starts at three.",
                             "Really? That sounds wonderful.", "We should try the new place next week.",
                             "No, I haven't seen that film yet.", "Two cups of tea and a cake, please."};
    // Paired by index with the sentences above; a new sentence needs a voice here and a higher
    // count in the two places that say 6.
    const char* chatterVoices[] = {"en-us+f3", "en-gb+m3", "en-us+m1", "en-gb+f4", "en-us+f2", "en-us+m3"};
    std::vector<Pcm> spoken(6);
    parallelFor(6, o.jobs, [&](std::size_t i) { spoken[i] = speak(chatter[i], Voice{chatterVoices[i], 165, 50}); });
    // The order matters: the first one, the café, also becomes the client's default noise and the
    // one in the resource pack.
    std::vector<NoiseRecording> noises{synthCafe(spoken, 20), synthRain(20), synthTraffic(20), synthOfficeHum(20)};
    QJsonArray noiseList;
    std::string noiseIndex;
    for (const NoiseRecording& n : noises) {
        save(o.serviceDir / "noise" / (n.name + ".zelk"), waveFile(n.pcm), report.serviceBytes);
        noiseIndex += "[" + gbk(n.label) + "]" + n.name + ".zelk\r\n";
    }
    // Kept out of the vector because it is written in another format, so its index line and its
    // place in the count are added by hand.
    NoiseRecording wind = synthWind(20);
    save(o.serviceDir / "noise" / "wind.zelk", wave8At11025(wind.pcm), report.serviceBytes);
    noiseIndex += "[" + gbk(wind.label) + "]wind.zelk\r\n";
    report.noises = static_cast<int>(noises.size()) + 1;
    save(o.serviceDir / "noise" / "NoiseList.txt", Bytes(noiseIndex.begin(), noiseIndex.end()), report.serviceBytes);
    Bytes defaultNoise = waveFile(noises[0].pcm);
    save(o.appDir / "lib" / "noise.zelk", defaultNoise, report.appBytes);

    // 6. The resource pack: four normal and four tall backgrounds, the noise,
    // the intro picture and the intro sound.
    std::vector<Bytes> pack(11);
    // Normal backgrounds fill slots 0 to 3 and tall ones 4 to 7, so background 2 lands in slots 2
    // and 6. With the three items below that makes the 11 slots.
    for (int k = 0; k < 4; ++k) {
        pack[static_cast<std::size_t>(k)] = jpegOf(drawSkin(k, false));
        pack[static_cast<std::size_t>(k + 4)] = jpegOf(drawSkin(k, true));
    }
    pack[PackNoise] = defaultNoise;
    pack[PackIntroPicture] = jpegOf(drawIntro());
    pack[PackIntroSound] = encodeMp3(synthChime());
    save(o.appDir / "lib" / "DefaultTitle.zelk", ResourcePack::write(pack), report.appBytes);

    std::string owner = "0000\r\n";
    save(o.appDir / "lib" / "owner.zelk", Bytes(owner.begin(), owner.end()), report.appBytes);

    // Written last, after the files it refers to: a build that throws earlier does not replace an
    // existing catalogue. Its text is UTF-8, unlike the GBK titles inside the book lists.
    QJsonObject catalogue{{"categories", categories}, {"noise", "noise/NoiseList.txt"}, {"lessons", "lessons/"}};
    QByteArray json = QJsonDocument(catalogue).toJson();
    save(o.serviceDir / "catalogue.json", Bytes(json.begin(), json.end()), report.serviceBytes);
    return report;
}

}  // namespace zelk::kit
