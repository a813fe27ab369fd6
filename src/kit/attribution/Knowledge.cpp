/*
 * Explains well-known processes from a fixed table of name or identifier patterns, each with an
 * English and a Simplified Chinese summary. fact() asks findRule for the best row. findRule tries
 * the bundle identifier, then the exact name, then name prefixes, then the last component of the
 * path. It returns that row's summary in the language L10n reports. rules() exposes the same
 * table, so table order breaks ties wherever the first match counts.
 */
#include "kit/attribution/Knowledge.h"

#include "kit/text/L10n.h"

namespace quarn {
namespace {

// Every pattern is ASCII, so its length in bytes is its length in characters.
constexpr Knowledge::Rule ruleTable[] = {
    {"WindowServer",
     "The display compositor. All window drawing goes through it; external displays, heavy animations or apps that "
     "misbehave can push its CPU up.",
     "显示合成器。所有窗口的绘制都要经过它；外接显示器、繁重的动画或行为异常的应用都可能推高它的 CPU。"},
    {"kernel_task",
     "Kernel maintenance. High CPU usually means the system is compressing memory or throttling to stay cool, not that "
     "this task is doing useful work.",
     "内核维护。CPU 高通常说明系统正在压缩内存或为了降温而降频，并不是这个任务在做有用的工作。"},
    {"launchd", "System and user service manager, pid 1. Everything launchd supervises is its child.",
     "系统与用户服务管理器，pid 1。launchd 监管的一切都是它的子进程。"},
    {"SCIM_Extension",
     "Extension of the Simplified Chinese input method (SCIM). The name does not say much, but it is part of the input "
     "method itself.",
     "简体中文输入法（SCIM）的扩展。名字看不出什么，但它是输入法本身的一部分。"},
    {"SCIM", "Processes of the Simplified Chinese input method.", "简体中文输入法的进程。"},
    {"mds_stores", "Spotlight indexer. It keeps reading and writing the disk after large file changes.",
     "Spotlight 索引器。大量文件变动之后，它会持续读写磁盘。"},
    {"mds", "Spotlight metadata service.", "Spotlight 元数据服务。"},
    {"mdworker", "Spotlight indexing worker, started per file type.", "Spotlight 索引工作进程，按文件类型启动。"},
    {"logd", "Unified logging service.", "统一日志服务。"},
    {"com.apple.Virtualization.VirtualMachine",
     "A virtual machine inside Apple's Virtualization framework. Docker Desktop and UTM run Linux here, so the memory "
     "is charged to this process rather than the Docker client.",
     "Apple 虚拟化框架中的一台虚拟机。Docker Desktop 和 UTM 在这里运行 Linux，所以内存记在这个进程上，而不是 Docker "
     "客户端。"},
    {"Docker Desktop", "Docker's GUI client. What actually uses the memory is the VM behind it.",
     "Docker 的图形界面客户端。真正占用内存的是它背后的虚拟机。"},
    {"com.docker.backend", "Docker's background service.", "Docker 的后台服务。"},
    {"Google Chrome Helper (Renderer)", "Chrome's renderer process, usually one per tab or site.",
     "Chrome 的渲染进程，通常每个标签页或站点一个。"},
    {"Google Chrome Helper (GPU)", "Chrome's GPU process, responsible for compositing and video decoding.",
     "Chrome 的 GPU 进程，负责画面合成和视频解码。"},
    {"Google Chrome Helper", "A Chrome helper process (network, audio, plugins and so on).",
     "Chrome 的辅助进程（网络、音频、插件等）。"},
    {"node",
     "Node.js runtime. It could be a dev server, a build tool or an MCP server; check the working directory and "
     "arguments.",
     "Node.js 运行时。可能是开发服务器、构建工具或 MCP 服务器；请查看它的工作目录和参数。"},
    {"pnpm", "pnpm package manager. It uses CPU and disk heavily during install and build.",
     "pnpm 包管理器。安装和构建时会大量占用 CPU 和磁盘。"},
    {"npm", "npm package manager.", "npm 包管理器。"},
    {"firebase", "Firebase CLI or MCP server.", "Firebase 命令行工具或 MCP 服务器。"},
    {"chrome-devtools-mcp", "Chrome DevTools MCP server, usually started by a coding agent.",
     "Chrome DevTools MCP 服务器，通常由编程代理启动。"},
    {"mcporter", "MCP server (mcporter), often started in batches by coding agents.",
     "MCP 服务器（mcporter），常由编程代理成批启动。"},
    {"cloudd", "iCloud sync service.", "iCloud 同步服务。"},
    {"bird", "iCloud Drive sync process.", "iCloud 云盘同步进程。"},
    {"photoanalysisd", "Local machine-learning analysis of Photos; it runs while plugged in and idle.",
     "“照片”的本地机器学习分析；在接通电源且空闲时运行。"},
    {"sharingd", "AirDrop, Handoff and other sharing services.", "隔空投送、接力等共享服务。"},
    {"corespeechd", "Speech recognition.", "语音识别。"},
    {"coreaudiod", "Audio service.", "音频服务。"},
    {"bluetoothd", "Bluetooth service.", "蓝牙服务。"},
    {"ControlCenter", "Menu bar Control Center.", "菜单栏的控制中心。"},
    {"SystemUIServer", "Menu bar extras manager.", "菜单栏附加项的管理器。"},
    {"Dock", "The Dock.", "程序坞。"},
    {"Finder", "Finder.", "访达。"},
    {"loginwindow", "Login window and session management.", "登录窗口与会话管理。"},
    {"MTLCompilerService", "Metal shader compiler; common on first launch of games or graphics apps.",
     "Metal 着色器编译器；游戏或图形应用首次启动时很常见。"},
    {"com.apple.WebKit.WebContent", "Safari's web content process.", "Safari 的网页内容进程。"},
    {"Safari", "Safari browser.", "Safari 浏览器。"},
    {"Terminal", "Terminal.", "终端。"},
    {"iTerm2", "Terminal.", "终端。"},
    {"Code Helper", "VS Code's extension host or renderer.", "VS Code 的扩展宿主或渲染进程。"},
    {"Cursor Helper", "Cursor helper process.", "Cursor 的辅助进程。"},
    {"fs_usage", "Filesystem activity monitor.", "文件系统活动监视器。"},
    {"Xcode", "Xcode itself.", "Xcode 本身。"},
    {"SourceKitService", "Xcode's code indexing and completion service; memory-hungry on large projects.",
     "Xcode 的代码索引与补全服务；在大型项目中很耗内存。"},
    {"Simulator", "iOS Simulator. Each simulator starts many system processes.",
     "iOS 模拟器。每个模拟器都会启动许多系统进程。"},
    {"CoreSimulator", "Simulator background service.", "模拟器后台服务。"},
    {"com.apple.CoreSimulator", "Simulator background service.", "模拟器后台服务。"},
};

// Returns a pointer into ruleTable, which has static storage, or null when no step matches.
const Knowledge::Rule* findRule(std::string_view name, std::optional<std::string_view> bundleID,
                                std::optional<std::string_view> path) {
    const auto rules = Knowledge::rules();
    if (bundleID) {
        // A substring test in table order, not the best fit: for
        // com.apple.CoreSimulator.CoreSimulatorService the earlier row Simulator matches before
        // CoreSimulator or com.apple.CoreSimulator is reached.
        for (const auto& rule : rules) {
            if (bundleID->find(rule.pattern) != std::string_view::npos) return &rule;
        }
    }
    // Exact equality, in table order, for when no bundle identifier is given or none of it
    // matched.
    for (const auto& rule : rules) {
        if (rule.pattern == name) return &rule;
    }
    const Knowledge::Rule* longest = nullptr;
    for (const auto& rule : rules) {
        // Strictly longer: of equally long prefixes the first in the table stays.
        if (name.starts_with(rule.pattern) && (longest == nullptr || rule.pattern.size() > longest->pattern.size())) {
            // SCIM_Extension2 begins with both SCIM (4 bytes) and SCIM_Extension (14), so the
            // longer, more specific row wins. Google Chrome Helper (GPU) beats Google Chrome
            // Helper the same way.
            longest = &rule;
        }
    }
    if (longest != nullptr) return longest;
    // Without a path there is nothing left to try.
    if (!path) return nullptr;
    // Trailing slashes are dropped, but one character is always kept: "/" stays "/", becomes empty
    // after the slash below and then matches no pattern.
    std::string_view last = *path;
    while (last.size() > 1 && last.ends_with('/')) last.remove_suffix(1);
    // Keeps the last path component: /usr/local/bin/node-22/ becomes node-22.
    if (const size_t slash = last.rfind('/'); slash != std::string_view::npos) last.remove_prefix(slash + 1);
    // When the last component equals the name, no pattern can begin it, because the prefix step
    // above already found none.
    if (last == name) return nullptr;
    for (const auto& rule : rules) {
        // Here the first prefix in table order wins, not the longest: node-22 takes the node row.
        if (last.starts_with(rule.pattern)) return &rule;
    }
    return nullptr;
}

}  // namespace

// The span covers the whole constexpr table, so its size is the row count and its order is the
// order written above.
std::span<const Knowledge::Rule> Knowledge::rules() { return ruleTable; }

std::optional<ProcessFact> Knowledge::fact(std::string_view name, std::optional<std::string_view> bundleID,
                                           std::optional<std::string_view> path) {
    const Rule* rule = findRule(name, bundleID, path);
    // No matching rule gives no fact, not an empty one.
    if (rule == nullptr) return std::nullopt;
    // The summary is copied into a std::string. The language is chosen at each call, so a change
    // of L10n::isChinese() shows on the next lookup.
    return ProcessFact{std::string(L10n::isChinese() ? rule->zh : rule->en), T("Rule")};
}

}  // namespace quarn
