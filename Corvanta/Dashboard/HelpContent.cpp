#include "Dashboard/HelpContent.h"

#include "Dashboard/DashboardModel.h"

namespace corvanta {

std::string helpTitle(bool isEnglish) { return isEnglish ? "How to Use Corvanta" : "如何使用 Corvanta"; }

std::vector<HelpSectionText> helpSections(bool isEnglish, AppLanguage interfaceLanguage) {
    const std::string agent = agentName(interfaceLanguage);
    if (isEnglish) {
        return {
            {"🚀 Quick Start",
             {"Download and install Corvanta", "Grant permissions (Accessibility, Screen Recording, Microphone)",
              "Press the Text Input hotkey to activate anywhere",
              "Type a prompt and press Enter to generate text or images"}},
            {"🧭 Dashboard",
             {"Sidebar tabs: Notch Island, Immersive, " + agent +
                  ", Text Selection, Text Input, Hotkeys, Voice Input/Dictation, Providers, History, Settings, Profile",
              "Top bar: model speed/quality, help, updates, and language"}},
            {"⚙️ Settings",
             {"Think toggle: use /think for vision replies (Speed mode only)",
              "Local Memory: save phrases locally for personalization",
              "Image Prompt Enhancement: optimize prompts and block NSFW",
              "Agentic Mode: multi-step tools (search, charts, images)",
              "MCP: attach external MCP servers to expand tools",
              "Share Improvements: optional feedback to improve products"}},
            {"📝 Text Selection",
             {"Text Selection tab: enable selection actions and auto-copy replies",
              "Toolbox: enter a tool name to generate a tool definition; {text} inserts selection",
              "Selection panel shows only tool buttons for selected text"}},
            {"⌨️ Hotkeys & Inputs",
             {"⌘+, : Open Dashboard", "` : Text Input (global toggle)", "⌘+⌥+⇧+T : Text Selection Toggle",
              "⌃+⌥ : Voice Input (hold/toggle)", "⌃+⇧ : Voice Dictation (long form)",
              "⌘+⌥+⇧+A : Auto Reply to Selection", "⌘+⌥+⇧+I : Mini Window (floating chat window)",
              "⌘+⌥+⇧+S : Screenshot", "Esc : Interrupt/Cancel", "⌘+⌥+⇧+K : Toggle All Hotkeys",
              "⌘+⌥+⇧+G : Video Capture (fixing)"}},
            {"🎙️ Voice Features",
             {"Voice Input: instant speech-to-text", "Voice Dictation: record longer thoughts (optional AI)",
              "Dictation Processing: Correct / Format / Polish",
              "Dictation Preference: Speed or Quality (providers override)",
              "Apple Dictation must be enabled for dictation", "Silence Timeout: auto-stop after Xs of pause",
              "Correction and Polish are mutually exclusive"}},
            {"🧬 Role Management & Digital Twin",
             {"Clone roles from link or file (txt/md/pdf/rtf/html/json/csv)",
              "Persona Profile + Language Style apply to every response", "Switch or customize roles in Mini Window",
              "Clone API: set a private endpoint if needed"}},
            {"🧠 Models & Providers",
             {"Providers tab switches vision backends", "NVIDIA Local: enable with API key",
              "Ollama Vision: choose Cloud or Local, set model/endpoint",
              "Pollinations Custom: set base URL, models, API key"}},
            {"🧾 History & Permissions",
             {"History tab: search, filter by intent, and group by app", "Manage mode: select and delete entries",
              "Settings: grant Accessibility, Screen Recording, Microphone",
              "Permissions unlock hotkeys, context capture, and voice"}},
            {"👤 Profile",
             {"Log in to edit your name and avatar", "Import avatar images from files",
              "Save History toggle for personalization", "Profile shows Guest/Signed in status"}},
        };
    }
    return {
        {"🚀 快速开始",
         {"下载并安装 Corvanta", "授予权限（辅助功能、屏幕录制、麦克风）", "按下文本输入快捷键在任意位置激活 Corvanta",
          "输入提示词回车生成文本或图片"}},
        {"🧭 控制台",
         {"侧边栏导航：灵动岛、沉浸模式、" + agent + "、文本选择、文本输入、快捷键、语音输入/听写、模型服务、历史、设置、个人信息",
          "顶部栏：模型速度/质量、帮助、更新与语言"}},
        {"⚙️ 设置",
         {"Think 开关：视觉回复可用 /think（仅速度模式）", "本地记忆：本地保存短语用于个性化",
          "图片提示增强：优化提示词并屏蔽敏感内容", "Agentic 模式：多步骤工具（搜索/图表/图片）",
          "MCP：接入 MCP 服务器扩展工具能力", "分享改进：可选反馈用于改进产品"}},
        {"📝 文本选择",
         {"文本选择页：开启选中文本操作与自动复制回复", "工具箱：输入工具名生成简短工具定义，{text} 插入选中文本",
          "文本选择面板仅显示工具按钮"}},
        {"⌨️ 快捷键与输入",
         {"⌘+, : 打开控制台", "` : 文本输入（全局切换）", "⌘+⌥+⇧+T : 文本选择开关", "⌃+⌥ : 语音输入（长按/切换）",
          "⌃+⇧ : 语音听写（长文本）", "⌘+⌥+⇧+A : 自动回复选中内容", "⌘+⌥+⇧+I : 迷你窗口（悬浮对话窗口）",
          "⌘+⌥+⇧+S : 截图", "Esc : 中断/取消", "⌘+⌥+⇧+K : 快捷键总开关", "⌘+⌥+⇧+G : 视频录制（修复中）"}},
        {"🎙️ 语音功能",
         {"语音输入：实时语音转文字", "语音听写：录制长内容（可选 AI 处理）", "听写处理：纠错/排版/润色",
          "听写偏好：速度或质量（模型服务会覆盖）", "听写需开启 Apple 听写", "静默超时：停顿 X 秒后自动结束",
          "纠错与润色互斥"}},
        {"🧬 角色管理与分身",
         {"从链接或文件克隆角色（txt/md/pdf/rtf/html/json/csv）", "人物画像 + 语言风格应用到每次回复",
          "在迷你窗口切换/自定义角色", "克隆接口：可设置私有 API 地址"}},
        {"🧠 模型服务",
         {"模型服务：切换当前视觉后端", "NVIDIA 本地：需要 API 密钥", "Ollama Vision：云端/本地模式，设置模型与端点",
          "Pollinations 自定义：配置基础地址、模型与 API 密钥"}},
        {"🧾 历史与权限",
         {"历史记录：搜索、按意图筛选、按应用分组", "管理模式：选择并删除记录", "设置中授权：辅助功能、屏幕录制、麦克风",
          "权限用于热键、上下文获取与语音功能"}},
        {"👤 个人信息",
         {"登录后可编辑名字与头像", "支持从文件导入头像图片", "保存历史记录开关用于个性化", "个人信息显示游客/已登录状态"}},
    };
}

}  // namespace corvanta
