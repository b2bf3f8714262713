#include "settings/settings_store.h"

namespace tarnwick {

void AddDefaultSettings(SettingsStore& store) {
  store.Add("GC Address", "192.168.1.32");
  store.Add("PC Address", "192.168.1.100");
  store.Add("GC Port", "1190");
  store.Add("PC Port", "5173");
  store.AddInt("Delay", 20);
  store.AddInt("Cache", 4);
  store.AddInt("Frequency", 16);
  store.AddInt("Echo", 1);
  store.AddInt("Image Type", 4);
  store.Add("N64 Rom Name", "");
}

}  // namespace tarnwick
