# A single-node Slurm cluster from Debian's packages (munge, slurmctld, slurmd), configured in
# a folder of its own: its slurm.conf, free ports, state and spool folders, and a munge key
# and socket, so that it touches no Slurm or munge of the machine. Sourced by the tests:
#   start_cluster FOLDER   starts it and exports SLURM_CONF; fails with the reason
#   stop_cluster           cancels the jobs and stops the daemons it started (safe to repeat)

cluster_fail() {
    echo "slurm cluster: $*" >&2
    [ -n "${CLUSTER_DIR:-}" ] && for log in "$CLUSTER_DIR"/log/*.log "$CLUSTER_DIR"/munge/munged.log; do
        [ -s "$log" ] && { echo "--- $log" >&2; tail -n 20 "$log" >&2; }
    done
    return 1
}

# A TCP port on 127.0.0.1 that nothing listens on (a connection to it is refused), other than `$1`.
free_port() {
    local port
    for _ in $(seq 100); do
        port=$((20000 + RANDOM % 30000))
        [ "$port" = "${1:-}" ] && continue
        (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return 0; }
    done
    return 1
}

start_cluster() {
    CLUSTER_DIR=$1
    local program
    for program in munged munge slurmctld slurmd sbatch squeue sinfo scontrol srun; do
        command -v "$program" >/dev/null ||
            { cluster_fail "$program is not installed (apt-get install slurmctld slurmd slurm-client munge)"; return 1; }
    done
    [ "$(id -u)" = 0 ] || { cluster_fail "slurmd runs jobs as their users and needs root; run the test as root"; return 1; }
    mkdir -p "$CLUSTER_DIR"/{munge,state,spool,log}
    chmod 700 "$CLUSTER_DIR" "$CLUSTER_DIR/munge"
    head -c 1024 /dev/urandom >"$CLUSTER_DIR/munge/munge.key"
    chmod 600 "$CLUSTER_DIR/munge/munge.key"
    local socket=$CLUSTER_DIR/munge/munge.socket
    munged --force --socket="$socket" --key-file="$CLUSTER_DIR/munge/munge.key" \
        --pid-file="$CLUSTER_DIR/munge/munged.pid" --log-file="$CLUSTER_DIR/munge/munged.log" \
        --seed-file="$CLUSTER_DIR/munge/munged.seed" || { cluster_fail "munged did not start"; return 1; }
    munge -n -S "$socket" | unmunge -S "$socket" >/dev/null || { cluster_fail "munge cannot sign and check a credential"; return 1; }

    local host ctld_port slurmd_port cpus memory
    host=$(hostname -s)
    ctld_port=$(free_port) && slurmd_port=$(free_port "$ctld_port") || { cluster_fail "no free port found"; return 1; }
    cpus=$(nproc)
    memory=$(awk '/MemTotal/ { print int($2 / 1024 / 2) }' /proc/meminfo)
    cat >"$CLUSTER_DIR/slurm.conf" <<CONF
ClusterName=stagetest
SlurmctldHost=$host(127.0.0.1)
SlurmUser=root
SlurmdUser=root
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$socket,cred_expire=10
StateSaveLocation=$CLUSTER_DIR/state
SlurmdSpoolDir=$CLUSTER_DIR/spool
SlurmctldPidFile=$CLUSTER_DIR/slurmctld.pid
SlurmdPidFile=$CLUSTER_DIR/slurmd.pid
SlurmctldLogFile=$CLUSTER_DIR/log/slurmctld.log
SlurmdLogFile=$CLUSTER_DIR/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU_Memory
ReturnToService=2
MpiDefault=none
KillWait=2
MessageTimeout=5
NodeName=$host NodeAddr=127.0.0.1 CPUs=$cpus RealMemory=$memory State=UNKNOWN
PartitionName=test Nodes=ALL Default=YES MaxTime=INFINITE State=UP
CONF
    export SLURM_CONF=$CLUSTER_DIR/slurm.conf
    slurmctld -c || { cluster_fail "slurmctld did not start"; return 1; }
    slurmd -c || { cluster_fail "slurmd did not start"; return 1; }
    local i
    for i in $(seq 60); do
        [ "$(sinfo -h -o %T 2>/dev/null)" = idle ] && break
        sleep 0.5
    done
    [ "$(sinfo -h -o %T 2>/dev/null)" = idle ] || { cluster_fail "the node did not come up: $(sinfo 2>&1)"; return 1; }
    [ "$(timeout 60 srun -N1 hostname 2>&1)" = "$host" ] || { cluster_fail "srun hostname did not run"; return 1; }
    echo "slurm cluster: $host up (slurmctld on port $ctld_port, $cpus CPUs, $memory MB)"
}

stop_cluster() {
    [ -n "${CLUSTER_DIR:-}" ] || return 0
    if [ -n "${SLURM_CONF:-}" ]; then
        scancel --user=root >/dev/null 2>&1 && sleep 1 # the jobs' processes end before slurmd does
    fi
    local pidfile pid
    for pidfile in "$CLUSTER_DIR/slurmd.pid" "$CLUSTER_DIR/slurmctld.pid" "$CLUSTER_DIR/munge/munged.pid"; do
        [ -s "$pidfile" ] || continue
        pid=$(cat "$pidfile")
        kill "$pid" 2>/dev/null || continue
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$pid" 2>/dev/null || true
    done
    CLUSTER_DIR=
}
