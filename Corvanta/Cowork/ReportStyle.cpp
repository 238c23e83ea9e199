#include "Cowork/ReportStyle.h"

namespace corvanta::cowork {

std::string_view reportStyleSheet() {
    static constexpr std::string_view styleSheet = R"css(    :root {
      --bg: #f7f1e6;
      --bg-accent: #f1e3cf;
      --ink: #2a211b;
      --muted: #6b5f55;
      --accent: #e07a2f;
      --accent-2: #2d7f6b;
      --card: rgba(255, 255, 255, 0.82);
      --line: rgba(42, 33, 27, 0.12);
      --shadow: 0 18px 40px rgba(42, 33, 27, 0.12);
    }

    * {
      box-sizing: border-box;
    }

    body {
      margin: 0;
      font-family: "Iowan Old Style", "Palatino", "Georgia", serif;
      color: var(--ink);
      background:
        radial-gradient(circle at 10% 20%, rgba(224, 122, 47, 0.18), transparent 45%),
        radial-gradient(circle at 85% 15%, rgba(45, 127, 107, 0.16), transparent 40%),
        linear-gradient(130deg, var(--bg), var(--bg-accent));
      min-height: 100vh;
    }

    body::before,
    body::after {
      content: "";
      position: fixed;
      width: 420px;
      height: 420px;
      border-radius: 50%;
      opacity: 0.35;
      z-index: 0;
    }

    body::before {
      top: -160px;
      left: -120px;
      background: radial-gradient(circle, rgba(224, 122, 47, 0.3), transparent 70%);
    }

    body::after {
      bottom: -180px;
      right: -140px;
      background: radial-gradient(circle, rgba(45, 127, 107, 0.28), transparent 70%);
    }

    main {
      position: relative;
      z-index: 1;
      max-width: 980px;
      margin: 0 auto;
      padding: 48px 28px 80px;
    }

    .hero {
      position: relative;
      display: grid;
      grid-template-columns: 1.2fr 0.8fr;
      gap: 24px;
      padding: 26px 28px;
      border-radius: 20px;
      border: 1px solid var(--line);
      background: var(--card);
      box-shadow: var(--shadow);
      overflow: hidden;
      animation: rise 0.6s ease forwards;
    }

    .hero::after {
      content: "";
      position: absolute;
      inset: 0;
      background: linear-gradient(120deg, rgba(224, 122, 47, 0.08), transparent 65%);
      pointer-events: none;
    }

    .eyebrow {
      font-family: "Avenir Next", "Futura", "Gill Sans", sans-serif;
      text-transform: uppercase;
      letter-spacing: 0.18em;
      font-size: 11px;
      color: var(--muted);
      margin: 0 0 8px;
    }

    h1 {
      font-family: "Avenir Next", "Futura", "Gill Sans", sans-serif;
      font-size: 28px;
      margin: 0 0 12px;
    }

    .summary {
      font-size: 15px;
      line-height: 1.6;
      margin: 0;
      display: -webkit-box;
      -webkit-line-clamp: 4;
      -webkit-box-orient: vertical;
      overflow: hidden;
    }

    .meta {
      margin-top: 14px;
      font-size: 12px;
      color: var(--muted);
    }

    .chips {
      display: flex;
      flex-direction: column;
      gap: 10px;
      align-items: flex-start;
    }

    .chip {
      display: inline-flex;
      align-items: center;
      gap: 8px;
      padding: 8px 12px;
      border-radius: 999px;
      background: rgba(255, 255, 255, 0.7);
      border: 1px solid var(--line);
      font-family: "Avenir Next", "Futura", "Gill Sans", sans-serif;
      font-size: 12px;
    }

    .chip span {
      color: var(--muted);
    }

    .chip strong {
      font-size: 14px;
      color: var(--accent);
    }

    .card {
      margin-top: 18px;
      padding: 22px 24px;
      border-radius: 18px;
      border: 1px solid var(--line);
      background: var(--card);
      box-shadow: var(--shadow);
      opacity: 0;
      transform: translateY(12px);
      animation: rise 0.6s ease forwards;
      animation-delay: var(--delay, 0ms);
    }

    .card h2 {
      font-family: "Avenir Next", "Futura", "Gill Sans", sans-serif;
      font-size: 18px;
      margin: 0 0 12px;
    }

    .content {
      font-size: 14px;
      line-height: 1.65;
    }

    .content.pre {
      font-family: "SF Mono", "Menlo", "Courier New", monospace;
      font-size: 12.5px;
      background: rgba(255, 255, 255, 0.7);
      border: 1px dashed var(--line);
      border-radius: 12px;
      padding: 12px;
      white-space: pre-wrap;
    }

    .roadmap {
      list-style: none;
      margin: 0;
      padding: 0;
      display: grid;
      gap: 10px;
    }

    .roadmap-item {
      display: flex;
      gap: 12px;
      padding: 12px;
      border-radius: 14px;
      background: rgba(255, 255, 255, 0.7);
      border: 1px solid var(--line);
    }

    .roadmap-item.warn {
      border-color: rgba(207, 67, 67, 0.35);
    }

    .roadmap-index {
      width: 28px;
      height: 28px;
      border-radius: 50%;
      display: flex;
      align-items: center;
      justify-content: center;
      font-family: "Avenir Next", "Futura", "Gill Sans", sans-serif;
      font-size: 12px;
      font-weight: 700;
      color: var(--accent);
      background: rgba(224, 122, 47, 0.18);
      border: 1px solid rgba(224, 122, 47, 0.45);
      flex-shrink: 0;
    }

    .roadmap-item.warn .roadmap-index {
      color: #c04332;
      background: rgba(207, 67, 67, 0.2);
      border-color: rgba(207, 67, 67, 0.4);
    }

    .roadmap-title {
      font-family: "Avenir Next", "Futura", "Gill Sans", sans-serif;
      font-size: 14px;
      margin-bottom: 4px;
    }

    .roadmap-meta {
      font-size: 12px;
      color: var(--muted);
    }

    .timeline {
      list-style: none;
      margin: 0;
      padding-left: 30px;
      position: relative;
    }

    .timeline::before {
      content: "";
      position: absolute;
      left: 12px;
      top: 6px;
      bottom: 6px;
      width: 2px;
      background: linear-gradient(180deg, rgba(224, 122, 47, 0.5), rgba(45, 127, 107, 0.4));
    }

    .timeline-item {
      position: relative;
      padding-bottom: 18px;
    }

    .timeline-item:last-child {
      padding-bottom: 0;
    }

    .timeline-dot {
      position: absolute;
      left: 0;
      top: 16px;
      width: 24px;
      height: 24px;
      border-radius: 50%;
      display: flex;
      align-items: center;
      justify-content: center;
      font-family: "Avenir Next", "Futura", "Gill Sans", sans-serif;
      font-size: 11px;
      font-weight: 700;
      color: var(--accent);
      background: rgba(224, 122, 47, 0.18);
      border: 1px solid rgba(224, 122, 47, 0.45);
      box-shadow: 0 0 0 4px rgba(224, 122, 47, 0.12);
    }

    .timeline-item.error .timeline-dot {
      color: #c04332;
      background: rgba(207, 67, 67, 0.2);
      border-color: rgba(207, 67, 67, 0.4);
      box-shadow: 0 0 0 4px rgba(207, 67, 67, 0.12);
    }

    .timeline-card {
      margin-left: 26px;
      padding: 14px 16px;
      background: rgba(255, 255, 255, 0.7);
      border: 1px solid var(--line);
      border-radius: 14px;
      box-shadow: 0 8px 16px rgba(42, 33, 27, 0.06);
    }

    .timeline-item.error .timeline-card {
      border-color: rgba(207, 67, 67, 0.35);
    }

    .timeline-header {
      display: flex;
      flex-wrap: wrap;
      align-items: center;
      gap: 8px;
      margin-bottom: 10px;
    }

    .timeline-title {
      font-family: "Avenir Next", "Futura", "Gill Sans", sans-serif;
      font-size: 13px;
      letter-spacing: 0.03em;
      color: var(--ink);
    }

    .timeline-item.error .timeline-title {
      color: #c04332;
    }

    .timeline-tag {
      font-family: "SF Mono", "Menlo", "Courier New", monospace;
      font-size: 11px;
      padding: 2px 6px;
      border-radius: 8px;
      color: var(--accent-2);
      background: rgba(45, 127, 107, 0.12);
      border: 1px solid rgba(45, 127, 107, 0.2);
    }

    .timeline-item.error .timeline-tag {
      color: #c04332;
      background: rgba(207, 67, 67, 0.12);
      border-color: rgba(207, 67, 67, 0.25);
    }

    .timeline-body {
      display: grid;
      gap: 10px;
    }

    .step-block {
      display: grid;
      gap: 6px;
    }

    .step-label {
      font-family: "Avenir Next", "Futura", "Gill Sans", sans-serif;
      font-size: 11px;
      color: var(--muted);
      text-transform: uppercase;
      letter-spacing: 0.08em;
    }

    pre {
      margin: 0;
      padding: 10px 12px;
      background: rgba(255, 255, 255, 0.72);
      border-radius: 10px;
      border: 1px solid var(--line);
      white-space: pre-wrap;
      word-break: break-word;
      font-family: "SF Mono", "Menlo", "Courier New", monospace;
      font-size: 12px;
    }

    pre.code {
      background: rgba(255, 255, 255, 0.8);
    }

    .text-list {
      margin: 0;
      padding-left: 18px;
      display: grid;
      gap: 6px;
      font-size: 13px;
    }

    .line {
      margin: 0 0 6px;
      font-size: 13px;
      line-height: 1.6;
    }

    .file-list {
      list-style: none;
      margin: 0;
      padding: 0;
      display: grid;
      gap: 8px;
    }

    .file-list.compact {
      gap: 4px;
      font-size: 12.5px;
    }

    .file-list a {
      text-decoration: none;
      color: var(--accent-2);
      font-size: 13px;
      word-break: break-all;
    }

    .file-list a:hover {
      color: var(--accent);
    }

    .deliverable {
      display: grid;
      gap: 12px;
    }

    .deliverable-preview {
      background: rgba(255, 255, 255, 0.78);
      border: 1px solid var(--line);
      border-radius: 12px;
      padding: 14px;
      max-height: 320px;
      overflow: auto;
      font-size: 13px;
      line-height: 1.6;
    }

    .deliverable-preview pre {
      border: none;
      background: transparent;
      padding: 0;
    }

    .env-grid {
      display: grid;
      grid-template-columns: repeat(auto-fit, minmax(240px, 1fr));
      gap: 16px;
    }

    .env-item {
      background: rgba(255, 255, 255, 0.6);
      border: 1px solid var(--line);
      border-radius: 12px;
      padding: 12px;
    }

    .env-label {
      font-family: "Avenir Next", "Futura", "Gill Sans", sans-serif;
      font-size: 11px;
      text-transform: uppercase;
      letter-spacing: 0.08em;
      color: var(--muted);
      margin-bottom: 8px;
    }

    .path {
      color: var(--ink);
      font-size: 12.5px;
      word-break: break-all;
    }

    .image-card {
      display: flex;
      flex-direction: column;
      gap: 10px;
    }

    .image-card img {
      width: 100%;
      border-radius: 14px;
      border: 1px solid var(--line);
      object-fit: contain;
      background: #fff;
    }

    .muted {
      color: var(--muted);
    }

    .small {
      font-size: 11px;
    }

    .empty {
      font-size: 13px;
      color: var(--muted);
    }

    @keyframes rise {
      from {
        opacity: 0;
        transform: translateY(16px);
      }
      to {
        opacity: 1;
        transform: translateY(0);
      }
    }

    @media (max-width: 720px) {
      main {
        padding: 36px 18px 60px;
      }

      .hero {
        grid-template-columns: 1fr;
      }

      .timeline {
        padding-left: 24px;
      }

      .timeline-card {
        margin-left: 20px;
      }
    })css";
    return styleSheet;
}

}  // namespace corvanta::cowork
