#include "config/station_settings.h"

namespace config {

StationSettings readStationSettings(const IniFile& settings) {
    StationSettings station;
    station.memoryFile =
        settings.readString("SYSTEM", "DefaultModuleFile", "DefaultModuleFile.TXT");
    station.debug = settings.readString("SYSTEM", "Debug", "0");
    station.caption = settings.readString("SYSTEM", "Caption", "Caption not found");
    station.productName = settings.readString("SYSTEM", "ProductName", "ProductName");
    station.logoFile = settings.readString("SYSTEM", "LogoFile", "");
    return station;
}

}  // namespace config
