// The writer side of the database's crash-safety test: opens the file, restores its queue and then
// commits generation after generation as fast as it can until it is killed. Generation N has
// 3 + N % 5 items, each titled "gN", in state N % 6, with list position N and options that name N
// (rate limit "NK", subtitle languages, extra arguments), and the queue paused when N is odd.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "db.h"
#include "ytdlp.h"

using namespace vantle;

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    Db db;
    db.gather_ns = 0;
    Downloader d;
    Db_Open_Report report = db_open(db, argv[1]);
    if (!report.opened) return 3;
    db_restore_queue(db, d, report);
    int64_t generation = 0;
    if (!d.queue.empty()) generation = std::stoll(d.queue[0]->title.substr(1));
    db_start_writer(db, d);
    // The test kills this process a random time after this byte.
    if (argc > 2) {
        const char byte = 1;
        if (write(std::atoi(argv[2]), &byte, 1) != 1) return 4;
    }
    Config cfg = config_default();
    for (;;) {
        ++generation;
        {
            std::lock_guard<std::mutex> hold(d.lock);
            const size_t want = size_t(3 + generation % 5);
            while (d.queue.size() > want) {
                _free_queue_item(d.queue.back());
                d.queue.pop_back();
            }
            while (d.queue.size() < want) d.queue.push_back(_make_queue_item_locked(d, cfg));
            for (Queue_Item* q : d.queue) {
                q->title = "g" + std::to_string(generation);
                q->status = Item_Status(generation % 6);
                q->progress = float(generation % 100) / 100.0f;
                q->playlist_index = generation;
                q->options.rate_limit = std::to_string(generation) + "K";
                q->options.sub_langs = "g" + std::to_string(generation) + ".*";
                q->options.extra_args = "--referer 'http://127.0.0.1/g " + std::to_string(generation) + "'";
            }
            d.paused = generation % 2 == 1;
        }
        db_poke(db);
        db_flush(db);
    }
}
