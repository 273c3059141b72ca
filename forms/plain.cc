#include "forms/plain.h"

FormStatus DecodePlain(std::vector<uint8_t>& file, Song& song) {
  file.resize(file.size() - file.size() % kCommandSize);
  song.bytes.swap(file);
  file.clear();
  return FormStatus{};
}

FormStatus EncodePlain(const Song& song, FileImage& image) {
  image.built.clear();
  image.commands = song.bytes.data();
  image.commandsSize = song.size();
  return FormStatus{};
}
