// nfdelay QUEUE DELAY_US : a propagation delay without netem (this kernel has no
// sch_netem). Every packet that nftables sends to NFQUEUE QUEUE is held DELAY_US
// microseconds after it reached this program, then accepted; order is kept (FIFO,
// batch verdicts). Only metadata is copied to user space; GSO packets stay whole.
#define _GNU_SOURCE
#include <errno.h>
#include <arpa/inet.h>
#include <libmnl/libmnl.h>
#include <libnetfilter_queue/libnetfilter_queue.h>
#include <linux/netfilter.h>
#include <linux/netfilter/nfnetlink.h>
#include <linux/netfilter/nfnetlink_queue.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#define RING (1u << 20)
static uint32_t ids[RING];
static uint64_t due[RING];
static uint32_t head, tail; // tail - head = queued

static struct mnl_socket *nl;
static uint32_t portid, qnum;
static uint64_t held_total, max_held;

static uint64_t now_ns(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (uint64_t)t.tv_sec * 1000000000ull + t.tv_nsec;
}

static void send_cfg(struct nlmsghdr *nlh)
{
    if (mnl_socket_sendto(nl, nlh, nlh->nlmsg_len) < 0) {
        perror("mnl_socket_sendto");
        exit(1);
    }
}

static void verdict_batch(uint32_t id)
{
    char buf[MNL_SOCKET_BUFFER_SIZE];
    struct nlmsghdr *nlh = nfq_nlmsg_put(buf, NFQNL_MSG_VERDICT_BATCH, qnum);
    nfq_nlmsg_verdict_put(nlh, id, NF_ACCEPT);
    if (mnl_socket_sendto(nl, nlh, nlh->nlmsg_len) < 0)
        perror("verdict");
}

static uint64_t delay_ns, stamp;

static int on_packet(const struct nlmsghdr *nlh, void *data)
{
    (void)data;
    struct nlattr *attr[NFQA_MAX + 1] = {0};
    if (nfq_nlmsg_parse(nlh, attr) < 0 || !attr[NFQA_PACKET_HDR])
        return MNL_CB_OK;
    struct nfqnl_msg_packet_hdr *ph = mnl_attr_get_payload(attr[NFQA_PACKET_HDR]);
    if (tail - head >= RING) { // cannot happen with the queue limit below
        fprintf(stderr, "ring full\n");
        exit(1);
    }
    ids[tail % RING] = ntohl(ph->packet_id);
    due[tail % RING] = stamp + delay_ns;
    tail++;
    held_total++;
    if (tail - head > max_held)
        max_held = tail - head;
    return MNL_CB_OK;
}

static volatile sig_atomic_t stop;
static void on_signal(int s) { (void)s; stop = 1; }

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: nfdelay QUEUE DELAY_US\n");
        return 2;
    }
    qnum = atoi(argv[1]);
    delay_ns = strtoull(argv[2], 0, 10) * 1000ull;
    prctl(PR_SET_TIMERSLACK, 1UL);
    signal(SIGTERM, on_signal);
    signal(SIGINT, on_signal);
    /* A benchmark that ends without its clean-up (a failed copy exits at once) does not
       leave it holding the queue. */
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() == 1)
        return 1;

    nl = mnl_socket_open(NETLINK_NETFILTER);
    if (!nl || mnl_socket_bind(nl, 0, MNL_SOCKET_AUTOPID) < 0) {
        perror("netlink");
        return 1;
    }
    portid = mnl_socket_get_portid(nl);
    int big = 64 << 20;
    setsockopt(mnl_socket_get_fd(nl), SOL_SOCKET, SO_RCVBUFFORCE, &big, sizeof big);
    int one = 1;
    mnl_socket_setsockopt(nl, NETLINK_NO_ENOBUFS, &one, sizeof one);

    char buf[0x10000 + MNL_SOCKET_BUFFER_SIZE];
    struct nlmsghdr *nlh = nfq_nlmsg_put(buf, NFQNL_MSG_CONFIG, qnum);
    nfq_nlmsg_cfg_put_cmd(nlh, AF_INET, NFQNL_CFG_CMD_BIND);
    send_cfg(nlh);
    nlh = nfq_nlmsg_put(buf, NFQNL_MSG_CONFIG, qnum);
    nfq_nlmsg_cfg_put_params(nlh, NFQNL_COPY_META, 0);
    mnl_attr_put_u32(nlh, NFQA_CFG_FLAGS, htonl(NFQA_CFG_F_GSO));
    mnl_attr_put_u32(nlh, NFQA_CFG_MASK, htonl(NFQA_CFG_F_GSO));
    send_cfg(nlh);
    nlh = nfq_nlmsg_put(buf, NFQNL_MSG_CONFIG, qnum);
    nfq_nlmsg_cfg_put_qmaxlen(nlh, 200000);
    send_cfg(nlh);
    // Bound: whoever started us may now send packets to the queue.
    printf("ready\n");
    fflush(stdout);

    int fd = mnl_socket_get_fd(nl);
    while (!stop) {
        uint64_t t = now_ns();
        // Release what is due: one batch verdict covers every id up to the last due one.
        if (head != tail && due[head % RING] <= t) {
            uint32_t last = ids[head % RING];
            while (head != tail && due[head % RING] <= t) {
                last = ids[head % RING];
                head++;
            }
            verdict_batch(last);
        }
        struct timespec to, *pto = NULL;
        if (head != tail) {
            uint64_t w = due[head % RING] > t ? due[head % RING] - t : 0;
            to.tv_sec = w / 1000000000ull;
            to.tv_nsec = w % 1000000000ull;
            pto = &to;
        }
        struct pollfd p = {fd, POLLIN, 0};
        int n = ppoll(&p, 1, pto, NULL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            perror("ppoll");
            break;
        }
        if (n == 0)
            continue;
        for (;;) {
            ssize_t r = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
            if (r < 0) {
                if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ENOBUFS)
                    perror("recv");
                break;
            }
            stamp = now_ns();
            mnl_cb_run(buf, r, 0, portid, on_packet, NULL);
        }
    }
    // Let everything still held go before leaving.
    if (head != tail)
        verdict_batch(ids[(tail - 1) % RING]);
    fprintf(stderr, "nfdelay %u: %llu packets held, at most %llu at once\n", qnum,
            (unsigned long long)held_total, (unsigned long long)max_held);
    return 0;
}
