/*
 * Keeps the message text of the nonzero result codes in one table and fits text into fixed-size
 * byte buffers. Both text lookups search the table through Find and answer nothing for a code it
 * lacks, kNoError included. CopyText leaves the choice of cutting point to CutAtCharacter.
 */
#include "midi/result_codes.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace midi {
namespace {

// A code's text, and for the codes about a port, what goes before and after its name.
struct Entry {
  uint32_t code;
  std::string_view text;
  std::string_view beforePort = {};
  std::string_view afterPort = {};
};

// The array size must equal the number of rows: a spare row would be zero-filled, and code 0 would
// then find an empty text instead of nothing.
constexpr std::array<Entry, 13> kTexts{{
    {kUnspecifiedError, "MIDI 输出出现未指明的错误。"},
    {kBadDeviceId, "设备编号超出范围：没有这个 MIDI 输出设备。"},
    {kAllocated, "这个 MIDI 输出设备已被占用。"},
    {kInvalidHandle, "没有打开的 MIDI 输出设备（设备句柄无效）。"},
    {kNoDriver, "没有可用的 MIDI 驱动程序。"},
    {kNoMemory, "内存不足，无法完成 MIDI 操作。"},
    {kBadErrorNumber, "未知的错误编号。"},
    {kInvalidParameter, "MIDI 操作的参数无效（数据字节超出 0 到 127 或缺少缓冲区）。"},
    {kNotReady, "MIDI 输出设备没有就绪。"},
    {kNoSoundFont, "找不到 General MIDI 音色库（.sf2），请安装 fluid-soundfont-gm。"},
    {kNoAudioOutput, "无法启动音频输出：没有可用的声音设备。"},
    {kPortGone, "MIDI 端口已不存在。", "（", "）"},
    {kPortNotFound, "找不到 MIDI 端口。", "（", "）"},
}};

// UTF-8 continuation bytes have the bit pattern 10xxxxxx.
bool ContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

const Entry* Find(uint32_t code) {
  const auto found = std::find_if(kTexts.begin(), kTexts.end(),
                                  [code](const Entry& entry) { return entry.code == code; });
  return found == kTexts.end() ? nullptr : &*found;
}

}  // namespace

std::optional<std::string_view> ResultText(uint32_t code) {
  const Entry* entry = Find(code);
  if (entry == nullptr) return std::nullopt;
  return entry->text;
}

std::optional<std::string> ResultTextAbout(uint32_t code, std::string_view port) {
  const Entry* entry = Find(code);
  if (entry == nullptr) return std::nullopt;
  std::string text(entry->text);
  // Only rows with a beforePort take a name, so a port passed with another code is ignored.
  if (!port.empty() && !entry->beforePort.empty()) {
    text.append(entry->beforePort).append(port).append(entry->afterPort);
  }
  return text;
}

std::string_view CutAtCharacter(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  // The text is longer than `bytes` here, so text[end] exists; it is the first byte dropped. If it
  // continues a character, the cut moves back to that character's lead byte: two 3-byte characters
  // cut at 4 keep 3 bytes.
  std::size_t end = bytes;
  while (end > 0 && ContinuationByte(text[end])) --end;
  return text.substr(0, end);
}

void CopyText(std::string_view text, char* buffer, uint32_t size) {
  // Without this, size - 1 would wrap to a huge length; there is no room even for the NUL.
  if (size == 0) return;
  const std::string_view fitting = CutAtCharacter(text, size - 1);
  std::memcpy(buffer, fitting.data(), fitting.size());
  buffer[fitting.size()] = '\0';
}

}  // namespace midi
