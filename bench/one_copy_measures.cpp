// one_copy_measures.cpp - copies started together or apart, and a session bus that never answers.
#include "bench/one_copy_measures.h"

#include "bench/program.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace bench {
namespace {

constexpr const char* kFaxTitle = "Orvalent - Fax Window";
constexpr uint32_t kCommand = 0x0020, kAutoReceive = 119;

}  // namespace

SilentBus::SilentBus() {
    char folder[] = "/tmp/silent-bus-XXXXXX";
    if (!mkdtemp(folder)) throw std::runtime_error("no folder for the silent bus");
    folder_ = folder;
    const std::string path = folder_ + "/bus";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 128) != 0)
        throw std::runtime_error("cannot make the silent bus");
    address_ = "unix:path=" + path;
}

SilentBus::~SilentBus() {
    ::close(listener_);
    ::unlink((folder_ + "/bus").c_str());
    ::rmdir(folder_.c_str());
}

CopiesResult measureCopies(Desktop& desktop, const std::vector<std::string>& utility, std::chrono::milliseconds apart) {
    CopiesResult result;
    result.apartMs = static_cast<int>(apart.count());
    Program first(utility, desktop.display());
    std::this_thread::sleep_for(apart);
    Program second(utility, desktop.display());
    // Both copies up (the second, if it runs, waiting as the first does), then the fax window.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    xtest::XServer& server = desktop.server();
    {
        xtest::ForeignWindow fax(server, kFaxTitle);
        result.statuses = {first.wait(), second.wait()};
        for (const xtest::PostedMessage& m : server.drainPosted())
            if (m.window == fax.id() && m.msg == kCommand && m.mp1 == kAutoReceive) ++result.commands;
    }  // gone before the desktop is settled: it holds only its own windows then
    desktop.waitSettled();
    return result;
}

}  // namespace bench
