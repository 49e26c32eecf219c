#!/usr/bin/env bash
# Builds the door and video-talk-phone reply fuzzer with clang and runs it for
# a number of inputs: run-fuzz.sh [runs] [build dir]. Findings are left in
# <build dir>/findings/domainreplies; turn each into a test case. Exits
# non-zero when it found something.
set -euo pipefail
runs=${1:-20000}
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=${2:-$root/build/fuzz}
"$root/scripts/fuzz-build" "$build" netsdk_fuzz_domainreplies netsdk_fuzz_matrixreplies
corpus="$build/corpus/domainreplies"
findings="$build/findings/domainreplies"
mkdir -p "$corpus" "$findings"
# Seeds: one well-formed reply per reader.
printf '%s' '0{"result":4660}' > "$corpus/seed-instance"
printf '%s' '1{"result":true,"params":{"callState":"Ringing"}}' > "$corpus/seed-callstate"
printf '%s' '2{"method":"client.notifyCallState","params":{"state":{"State":"Called","Number":"8001","CallID":"c-1"}}}' > "$corpus/seed-notify"
printf '%s' '3{"result":false,"error":{"code":285409281}}' > "$corpus/seed-refused"
printf '%s' '5{"result":true,"params":{"state":[{"Main":{"State":1}},null,{"Extra3":{"State":5}}]}}' > "$corpus/seed-recordstate"
printf '%s' '6{"result":true,"params":{"list":[{"name":"cdrw0","type":"CDRW","bus":"SATA","totalSpace":4700}]}}' > "$corpus/seed-burners"
printf '%s' '7{"result":true,"params":{"info":{"State":"Regular","OldVersion":"1.0","NewVersion":"2.0","Progress":35}}}' > "$corpus/seed-upgrade"
printf '%s' '8{"result":true,"params":{"states":{"Current":"master"}}}' > "$corpus/seed-cluster"
printf '%s' '9{"result":true,"params":{"state":"Checking","Percent":50}}' > "$corpus/seed-datacheck"
"$build/netsdk/requests/fuzz/netsdk_fuzz_domainreplies" -runs="$runs" -max_len=8192 -timeout="${TALVO_FUZZ_TIMEOUT:-30}" \
  -print_final_stats=1 -artifact_prefix="$findings/" "$corpus"
# The record-set, network-interface and stream-URL readers.
"$root/scripts/fuzz-build" "$build" netsdk_fuzz_recordsetreplies
corpus="$build/corpus/recordsetreplies"
findings="$build/findings/recordsetreplies"
mkdir -p "$corpus" "$findings"
printf '%s' $'\x04{"result":true,"params":{"record":{"CardNo":"A1","Doors":[1,2,3],"TimeSections":[3,5],"CreateTime":0}}}' > "$corpus/seed-card"
printf '%s' $'\x01{"result":true,"params":{"record":{"PlateNumber":"B77","AuthorityList":[{"OpenGate":true}]}}}' > "$corpus/seed-redlist"
printf '%s' $'\x02{"result":true,"params":{"record":{"TitleInfo":{"police":["Ann"],"num":5}}}}' > "$corpus/seed-burn"
printf '%s' $'\x0b{"result":true,"params":{"netInterface":[{"Name":"eth0","DHCP":"Success","SupportedModes":["a"]}]}}' > "$corpus/seed-interfaces"
printf '%s' $'\x0c{"result":true,"params":{"channels":[{"channel":1,"URLList":["rtsp://127.0.0.1/1"]}]}}' > "$corpus/seed-urls"
printf '%s' $'\x0d{"result":true,"params":{"info":[{"Index":[1,2],"Path":"/p0"}]}}' > "$corpus/seed-scadapoints"
printf '%s' $'\x0e{"result":true,"params":{"info":[{"DevName":"m","YX":[1],"YC":[2.5]}],"caps":{"DevInfo":[{"DevType":"M","DevName":["a"]}]}}}' > "$corpus/seed-scadainfo"
printf '%s' $'\x0f{"result":true,"params":{"info":[{"Type":"yk","MeasuredVal":2.5,"Status":3}],"devices":[null,{"DeviceId":"d1"}]}}' > "$corpus/seed-scadaget"
printf '%s' $'\x40[{"Enable":true,"Type":"Area","MeterRegion":{"Coordinates":[[1,2]]},"AlarmSetting":[{"AlarmCondition":"Above"}],"Mode":"Auto"}]' > "$corpus/seed-rules"
printf '%s' $'\x41{"Isotherm":{"Rect":[1,2,3,4]},"ShortNumber":"101","Type":"Sub","Display":[1,2,3,4,5,6]}' > "$corpus/seed-config"
"$build/netsdk/requests/fuzz/netsdk_fuzz_recordsetreplies" -runs="$runs" -max_len=8192 -timeout="${TALVO_FUZZ_TIMEOUT:-30}" \
  -print_final_stats=1 -artifact_prefix="$findings/" "$corpus"

# The matrix readers, with their own corpus.
corpus="$build/corpus/matrixreplies"
findings="$build/findings/matrixreplies"
mkdir -p "$corpus" "$findings"
printf '%s' '0{"result":true,"params":{"camera":[null,{"Name":"a","Type":"Remote","VideoStream":"Extra1","DeviceInfo":{"Address":"10.0.0.1","VideoInputs":[{"Name":"v0","OptionalMainUrls":["u"]},{}]}}]}}' > "$corpus/seed-cameras"
printf '%s' '1{"params":{"definition":{"VideoStandards":["PAL"],"PtzProtocolList":["A","B"],"LightingControl":{"ModeList":["On-Off"]},"VideoAnalyse":{"SupportScenes":["x"],"SupportRules":["y"]},"PtzMotionRange":{"HorizontalAngle":[1,2]}}}}' > "$corpus/seed-definition"
printf '%s' '2{"params":{"definition":[{"Channel":1},{"Channel":2}]}}' > "$corpus/seed-picinpic"
printf '%s' '3{"result":true,"params":{"caps":{"Modes":["Split4","PIP1"],"MaxFreeWindow":4}}}' > "$corpus/seed-composite"
printf '%s' '4{"result":true,"params":{"state":{"Power":[{"Switch":"OnFault"}],"Battery":[{"Percent":5}]}}}' > "$corpus/seed-power"
printf '%s' '5{"result":true,"params":{"info":{"decodeChannel":"On"}}}' > "$corpus/seed-tvinfo"
printf '%s' '6{"result":true,"params":{"channelCountInfo":{"MaxLocal":4}}}' > "$corpus/seed-counts"
printf '%s' '7{"result":true,"params":{"table":[{"Name":"w","Blocks":[{"CompositeID":"c"}]}]}}' > "$corpus/seed-walls"
"$build/netsdk/requests/fuzz/netsdk_fuzz_matrixreplies" -runs="$runs" -max_len=8192 -timeout="${TALVO_FUZZ_TIMEOUT:-30}" \
  -print_final_stats=1 -artifact_prefix="$findings/" "$corpus"

# The alarm-host, home and traffic readers, with their own corpus.
"$root/scripts/fuzz-build" "$build" netsdk_fuzz_alarmhomereplies
corpus="$build/corpus/alarmhomereplies"
findings="$build/findings/alarmhomereplies"
mkdir -p "$corpus" "$findings"
printf '%s' '0{"result":true,"params":{"states":{"In":[true,false,true],"Out":{},"Bell":[1],"ExIn":[true,null,false],"ExOut":[null]}}}' > "$corpus/seed-states"
printf '%s' '1{"result":true,"params":{"detail":{"AlarmSource":[1,2,3],"AlarmLink":[4]}}}' > "$corpus/seed-arming"
printf '%s' '2{"result":true,"params":{"channels":[null,{"Channel":3,"Device":"d","Name":"n"}]}}' > "$corpus/seed-inputs"
printf '%s' '3{"result":true,"params":{"inputs":{"Local":8,"Remote":2},"state":5}}' > "$corpus/seed-slots"
printf '%s' '4{"result":true,"params":{"State":{"Online":true,"Mode":"COLD","WindMode":"high","ActualTemperature":21.5}}}' > "$corpus/seed-aircon"
printf '%s' '5{"result":true,"params":{"Devices":{"SequencePower":[{"DeviceID":"a"},null],"Projector":[{"DeviceID":"c"}]}}}' > "$corpus/seed-smarthome"
printf '%s' '6{"result":17}' > "$corpus/seed-instance"
printf '%s' '7{"result":false,"error":{"code":285409281}}' > "$corpus/seed-refused"
printf '%s' '8{"result":true,"params":{"channels":[{"Slot":1,"Channel":2,"Level1":3,"Name":"n"},null]}}' > "$corpus/seed-lists"
printf '%s' '9{"result":true,"params":{"sensorList":["Temperature","Humidity"]}}' > "$corpus/seed-sensors"
printf '%s' ':{"result":true,"params":{"info":[{"index":1,"type":"Temperature","value":2.5,"time":28800,"status":"Upper3","unit":"Centigrade","GPS":{}}]}}' > "$corpus/seed-reading"
printf '%s' ';{"result":true,"params":{"active":true,"channels":4,"Status":"Busy"}}' > "$corpus/seed-counts"
"$build/netsdk/requests/fuzz/netsdk_fuzz_alarmhomereplies" -runs="$runs" -max_len=8192 -timeout="${TALVO_FUZZ_TIMEOUT:-30}" \
  -print_final_stats=1 -artifact_prefix="$findings/" "$corpus"
