#include "print/render/pagepipeline.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace fax::render {

namespace {

// Pages handed from the drawing thread to the writing one; at most two wait.
class PageQueue {
public:
    struct Page {
        Drawn drawn = Drawn::End;
        FaxPageLayout layout;
        std::vector<uint8_t> canvas;
    };

    // False once the writer has stopped taking pages.
    bool put(Page page) {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [&] { return pages_.size() < 2 || stopped_; });
        if (stopped_)
            return false;
        pages_.push_back(std::move(page));
        ready_.notify_one();
        return true;
    }
    // An End page once the drawer has finished and every page was taken.
    Page take() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return !pages_.empty() || finished_; });
        if (pages_.empty())
            return Page{};
        Page page = std::move(pages_.front());
        pages_.pop_front();
        room_.notify_one();
        return page;
    }
    // The writer takes no more pages.
    void stop() {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        room_.notify_all();
    }
    // The drawer puts no more pages.
    void finish() {
        std::lock_guard lock(mutex_);
        finished_ = true;
        ready_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable room_, ready_;
    std::deque<Page> pages_;
    bool stopped_ = false;
    bool finished_ = false;
};

// Ends the writer however the drawing loop is left.
class WriterThread {
public:
    WriterThread(PageQueue& queue, std::thread thread)
        : queue_(queue), thread_(std::move(thread)) {}
    ~WriterThread() {
        queue_.finish();
        thread_.join();
    }
    WriterThread(const WriterThread&) = delete;
    WriterThread& operator=(const WriterThread&) = delete;

private:
    PageQueue& queue_;
    std::thread thread_;
};

}  // namespace

bool drawAndWritePages(int last, const DrawPage& draw, const WritePage& write) {
    PageQueue queue;
    bool written = true;  // the writer's result, read after it has ended
    bool drawn = true;
    try {
        WriterThread writer(queue, std::thread([&] {
                                try {
                                    for (;;) {
                                        PageQueue::Page page = queue.take();
                                        if (page.drawn == Drawn::End)
                                            break;
                                        if (!write(page.drawn, page.layout, page.canvas)) {
                                            written = false;
                                            break;
                                        }
                                    }
                                } catch (...) {
                                    written = false;
                                }
                                queue.stop();  // a drawer still putting pages gives up
                            }));
        for (int k = 1; k <= last; ++k) {
            PageQueue::Page page;
            try {
                page.drawn = draw(k, page.layout, page.canvas);
            } catch (...) {
                drawn = false;
                break;
            }
            if (page.drawn == Drawn::End || !queue.put(std::move(page)))
                break;
        }
    } catch (...) {
        drawn = false;
    }
    return drawn && written;
}

}  // namespace fax::render
